#pragma once

#include "core/u_objet_TSynchroFieldList.h"
#include "sync/u_sync_practice_setup.h"
#include "ui/CompSuperForm.h"

#include <QList>
#include <QSize>
#include <QString>
#include <utility>
#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TGradientButton;

// The mappings proposed for the tables whose sections of config.ini have none, shown before anything is
// written: one line a table, and under it one line a column with its local type, its MySQL name and the
// type code proposed. The user may untick a table or a column; the ID cannot be unticked (it names each
// row), and a column that is not proposed cannot be ticked (its reason is shown). "Écrire dans config.ini"
// ends with the result Ok; Annuler, Escape and the close box with Cancel.
class TFPropositionCorrespondances : public TSuperForm
{
    Q_OBJECT

public:
    explicit TFPropositionCorrespondances(const QList<TPracticeSetup::TTableProposal> &proposals,
                                          QWidget *owner = nullptr);

    // The ticked mappings of each ticked table, in the order shown; a table with none left is not among them.
    QList<std::pair<QString, std::vector<TSynchroField>>> Chosen() const;

    // The line of a table, and the line of one of its columns, for whoever drives the dialog.
    QTreeWidgetItem *TableItem(const QString &table) const;
    QTreeWidgetItem *ColumnItem(const QString &table, const QString &localColumn) const;

    static constexpr QSize ClientSize{760, 462};

    QWidget *pan;
    QLabel *lbExplication;
    QTreeWidget *tvCorrespondances;
    TGradientButton *btnOk;
    TGradientButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<TPracticeSetup::TTableProposal> FProposals;
};
