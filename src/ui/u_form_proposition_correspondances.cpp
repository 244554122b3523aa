/*
 * Shows proposed column mappings as a tree with two levels, a line for a table and child lines for
 * its columns, and turns the ticks back into a list of mappings. The constructor copies the
 * proposals and stores in each line its index into that copy. Chosen and TableItem go back through
 * those indexes, so FProposals must keep its order while the tree exists. Nothing here writes
 * config.ini: the form ends with a result, and Chosen gives what was kept.
 */
#include "ui/u_form_proposition_correspondances.h"

#include "ui/u_common_ui.h"
#include "ui/u_common_window_title.h"
#include "ui/u_comp_GradientButton.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

namespace {

// The order must be that of the header labels set in the constructor. Two cells also carry data
// under Qt::UserRole: ColLocal an index into the proposals, and ColType of a column line whether
// its tick is fixed.
enum TColumn
{
    ColLocal,
    ColLocalType,
    ColMySQL,
    ColType,
    ColNote,
};

// A code outside 1 to 5 gives an empty text, so the cell stays blank.
QString TypeText(qint32 type)
{
    switch (type) {
    case 1:
        return QStringLiteral("1 : texte");
    case 2:
        return QStringLiteral("2 : entier");
    case 3:
        return QStringLiteral("3 : drapeau (T → 1)");
    case 4:
        return QStringLiteral("4 : nombre");
    case 5:
        return QStringLiteral("5 : date et heure");
    default:
        return {};
    }
}

} // namespace

TFPropositionCorrespondances::TFPropositionCorrespondances(const QList<TPracticeSetup::TTableProposal> &proposals,
                                                           QWidget *owner)
    : TSuperForm(owner), FProposals(proposals)
{
    setObjectName(QStringLiteral("FPropositionCorrespondances"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Correspondances proposées"));
    // The children stand at fixed coordinates, so the size must not change: the tree ends at 16 +
    // 728 = 744, as btnCancel does at 616 + 128, which leaves 16 of the 760 pixels at the right.
    setFixedSize(ClientSize);
    setFont(TahomaFont(13));

    pan = new QWidget(this);
    pan->setObjectName(QStringLiteral("pan"));
    pan->setGeometry(rect());
    QPalette palette = pan->palette();
    palette.setColor(QPalette::Window, QColor(199, 211, 231));
    pan->setPalette(palette);
    pan->setAutoFillBackground(true);

    lbExplication =
        new QLabel(QStringLiteral("Ces correspondances sont tirées des colonnes de la base CliniNova, pour les "
                                  "tables qui n'en ont pas encore dans config.ini. Décochez ce qui ne doit "
                                  "pas être envoyé au site ; rien n'est écrit avant « Écrire dans "
                                  "config.ini »."),
                   pan);
    lbExplication->setObjectName(QStringLiteral("lbExplication"));
    lbExplication->setWordWrap(true);
    lbExplication->setGeometry(16, 10, 728, 40);

    tvCorrespondances = new QTreeWidget(pan);
    tvCorrespondances->setObjectName(QStringLiteral("tvCorrespondances"));
    tvCorrespondances->setGeometry(16, 54, 728, 346);
    tvCorrespondances->setHeaderLabels({QStringLiteral("Colonne CliniNova"), QStringLiteral("Type CliniNova"),
                                        QStringLiteral("Colonne MySQL"), QStringLiteral("Type_n"),
                                        QStringLiteral("Remarque")});
    tvCorrespondances->setColumnWidth(ColLocal, 170);
    tvCorrespondances->setColumnWidth(ColLocalType, 140);
    tvCorrespondances->setColumnWidth(ColMySQL, 130);
    tvCorrespondances->setColumnWidth(ColType, 130);
    for (qsizetype t = 0; t < FProposals.size(); ++t) {
        const TPracticeSetup::TTableProposal &proposal = FProposals.at(t);
        auto *table = new QTreeWidgetItem(tvCorrespondances, {QStringLiteral("Table ") + proposal.Table});
        // Leads back to the proposal; the cell's text has the prefix "Table " and does not equal
        // the table's name.
        table->setData(ColLocal, Qt::UserRole, int(t));
        QFont bold = table->font(ColLocal);
        bold.setBold(true);
        table->setFont(ColLocal, bold);
        // A skipped table shows its reason, greyed, with no check box and no column lines; Chosen
        // passes over it by the same test.
        if (!proposal.Skipped.isEmpty()) {
            table->setText(ColNote, proposal.Skipped);
            table->setToolTip(ColNote, proposal.Skipped);
            table->setFlags(table->flags() & ~Qt::ItemIsEnabled);
            continue;
        }
        // Unticking the table leaves all its columns out; each column may be unticked on its own.
        table->setFlags(table->flags() | Qt::ItemIsUserCheckable);
        table->setCheckState(ColLocal, Qt::Checked);
        for (qsizetype m = 0; m < proposal.Mappings.size(); ++m) {
            const TProposedMapping &mapping = proposal.Mappings.at(m);
            auto *column = new QTreeWidgetItem(table);
            column->setData(ColLocal, Qt::UserRole, int(m));
            column->setText(ColLocal, mapping.LocalFieldName);
            column->setText(ColLocalType, mapping.LocalType);
            const bool proposed = mapping.NotProposed.isEmpty();
            column->setText(ColMySQL, proposed ? mapping.MySQLFieldName : QString());
            column->setText(ColType, TypeText(mapping.FieldType));
            QString note = mapping.NotProposed;
            if (mapping.Required)
                note = QStringLiteral("toujours envoyée : elle nomme chaque fiche");
            column->setText(ColNote, note);
            column->setToolTip(ColNote, note);
            column->setCheckState(ColLocal, proposed ? Qt::Checked : Qt::Unchecked);
            const bool fixed = !proposed || mapping.Required;
            // Kept apart from the flags, because the handler below enables the lines again when
            // their table is ticked and must leave the fixed ones disabled.
            column->setData(ColType, Qt::UserRole, fixed);
            if (fixed)
                column->setFlags(column->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
        }
        table->setExpanded(true);
    }

    // Connected once the tree is filled, so the check states set above do not run it. Signals
    // about a column line, those caused by setDisabled included, end at the test on parent(). Only
    // the enabled state follows the table: a column the user unticked is still unticked after its
    // table has been unticked and ticked again.
    connect(tvCorrespondances, &QTreeWidget::itemChanged, this, [](QTreeWidgetItem *item, int column) {
        if (item->parent() || column != ColLocal)
            return;
        for (int c = 0; c < item->childCount(); ++c)
            if (!item->child(c)->data(ColType, Qt::UserRole).toBool())
                item->child(c)->setDisabled(item->checkState(ColLocal) != Qt::Checked);
    });

    btnOk = new TGradientButton(QStringLiteral("Écrire dans config.ini"), TColorScheme::csNeoGrass, pan);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(440, 412, 168, 33);
    btnOk->setFont(TahomaFont(13, true));
    btnOk->setDefault(true);
    btnCancel = new TGradientButton(QStringLiteral("Annuler"), TColorScheme::csNeoRose, pan);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(616, 412, 128, 33);
    btnCancel->setFont(TahomaFont(13, true));
    // The ticks stay in the tree, so Chosen can still be read after the form has ended, as long as
    // the object exists.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, &TFPropositionCorrespondances::reject);
}

QTreeWidgetItem *TFPropositionCorrespondances::TableItem(const QString &table) const
{
    for (int i = 0; i < tvCorrespondances->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tvCorrespondances->topLevelItem(i);
        if (FProposals.at(item->data(ColLocal, Qt::UserRole).toInt()).Table == table)
            return item;
    }
    return nullptr;
}

// Null for an unknown table, which the loop tests before it calls childCount, and for an unknown
// column. The shown text can be compared because a column line holds LocalFieldName without a
// prefix.
QTreeWidgetItem *TFPropositionCorrespondances::ColumnItem(const QString &table, const QString &localColumn) const
{
    QTreeWidgetItem *parent = TableItem(table);
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(ColLocal) == localColumn)
            return parent->child(i);
    return nullptr;
}

QList<std::pair<QString, std::vector<TSynchroField>>> TFPropositionCorrespondances::Chosen() const
{
    QList<std::pair<QString, std::vector<TSynchroField>>> chosen;
    for (int i = 0; i < tvCorrespondances->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *table = tvCorrespondances->topLevelItem(i);
        const TPracticeSetup::TTableProposal &proposal = FProposals.at(table->data(ColLocal, Qt::UserRole).toInt());
        // The columns of an unticked table keep their own ticks, so the table's state must be
        // tested before theirs.
        if (!proposal.Skipped.isEmpty() || table->checkState(ColLocal) != Qt::Checked)
            continue;
        std::vector<TSynchroField> fields;
        bool withOther = false;
        for (int c = 0; c < table->childCount(); ++c) {
            const QTreeWidgetItem *column = table->child(c);
            const TProposedMapping &mapping = proposal.Mappings.at(column->data(ColLocal, Qt::UserRole).toInt());
            // The ID goes with the table whenever any other column does.
            const bool ticked =
                mapping.NotProposed.isEmpty() && (mapping.Required || column->checkState(ColLocal) == Qt::Checked);
            if (!ticked)
                continue;
            withOther = withOther || !mapping.Required;
            fields.push_back({mapping.MySQLFieldName, mapping.LocalFieldName, mapping.FieldType});
        }
        // With the required ID and a ticked NOM, fields holds both and the table is returned. With
        // NOM unticked, fields holds the ID alone, withOther stays false and the table is left
        // out.
        if (withOther)
            chosen.append({proposal.Table, fields});
    }
    return chosen;
}

void TFPropositionCorrespondances::showEvent(QShowEvent *event)
{
    CenterOnScreen(this);
    TSuperForm::showEvent(event);
}
