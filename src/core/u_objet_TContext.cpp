/*
 * Moves the settings between the fields of TContext and config.ini. Load fills the fields, taking
 * defaults where keys are absent, opens the two passwords through TSecretBox, lets each table read
 * its section, then looks for signs of damage. Save and SaveMappings read the file again, set
 * their keys in it and write it back. Two flags tie the halves together: FLoadFailed forbids both
 * kinds of save, while FDamageKept holds back only the one at exit, until another save has
 * succeeded.
 */
#include "core/u_objet_TContext.h"

#include "core/u_objet_TConfigReading.h"
#include "core/u_objet_TSecretBox.h"
#include "support/u_conversion.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace {

const QString SectionSettings = QStringLiteral("Settings");
const QString SectionMySQL = QStringLiteral("MySQL_Database");
const QString SectionLocal = QStringLiteral("CliniNova_Database");
const QString Auto = QStringLiteral("auto");

// "auto" in any case, or a number as a flag; anything else, or no value, is the default.
TContext::TCompression ReadCompression(const TIniMem &store)
{
    const QString text = store.ReadString(SectionMySQL, QStringLiteral("Compression"), Auto).trimmed();
    if (text.compare(Auto, Qt::CaseInsensitive) == 0)
        return TContext::TCompression::Auto;
    // With -1 as the fallback, text that is no number joins the negative ones: "abc" and "-3" give
    // Auto, "0" gives Off, "2" gives On.
    const qint32 flag = StrToIntDef(text, -1);
    if (flag < 0)
        return TContext::TCompression::Auto;
    return flag == 0 ? TContext::TCompression::Off : TContext::TCompression::On;
}

// The reverse of ReadCompression, in its normal form: a "2" in the file was read as On and goes
// back as "1".
QString CompressionText(TContext::TCompression compression)
{
    switch (compression) {
    case TContext::TCompression::Off:
        return QStringLiteral("0");
    case TContext::TCompression::On:
        return QStringLiteral("1");
    case TContext::TCompression::Auto:
        break;
    }
    return Auto;
}

} // namespace

const QString TContext::DefaultCliniNovaDatabaseIP = QStringLiteral("192.168.0.1");
const QString TContext::DefaultCliniNovaDatabasePathFileName =
    QStringLiteral("C:\\Program Files (x86)\\CliniNova 2\\Database\\BASE.CN2");
const QString TContext::DefaultCliniNovaDatabaseUser = QStringLiteral("SYSDBA");
const QString TContext::DefaultSslMode = QStringLiteral("PREFERRED");
const QString TContext::DefaultHeureVerification = QStringLiteral("03:00");
const QString TContext::DefaultCliniNovaDatabasePassword = QStringLiteral("fernglade");

// The two secrets and Tables hold the addresses of members of this very object. A memberwise copy
// would leave them pointing into the source, so settings pass from one context to another through
// AssignSettings.
TContext::TContext(const QString &appFolder)
    : FAppFolder(appFolder),
      FMySQLPassword{SectionMySQL, QStringLiteral("Password"), QStringLiteral("MySQL"), &Password, {}},
      FLocalPassword{
          SectionLocal, QStringLiteral("Password"), QStringLiteral("CliniNova"), &CliniNovaDatabasePassword, {}}
{
    const std::pair<TTableDef *, QString> tables[] = {
        {&TableClients, QStringLiteral("clients")}, {&TableAnimaux, QStringLiteral("animaux")},
        {&TablePoids, QStringLiteral("poids")},     {&TableRelances, QStringLiteral("relances")},
        {&TableEvents, QStringLiteral("events")},
    };
    for (const auto &[table, name] : tables) {
        table->TableName = name;
        // "clients" gives the section [Table_clients].
        table->SectionName = QStringLiteral("Table_") + name;
        Tables.append(table);
    }
}

QString TContext::ConfigFileName() const
{
    return FAppFolder + QStringLiteral("config.ini");
}

// Copies the values of the settings only. What belongs to the file as this object loaded it stays
// its own: the folder, the notices, FLoadFailed, FDamageKept and the stored text of a password
// that could not be opened. SaveSecret can thus still put that text back after an assignment.
void TContext::AssignSettings(const TContext &other)
{
    Port = other.Port;
    Host = other.Host;
    Login = other.Login;
    DatabaseName = other.DatabaseName;
    Password = other.Password;
    SslMode = other.SslMode;
    SslCa = other.SslCa;
    Compression = other.Compression;
    FrequenceSynchroInMinutes = other.FrequenceSynchroInMinutes;
    SynchroAutoStart = other.SynchroAutoStart;
    CliniNovaDatabaseIsLocal = other.CliniNovaDatabaseIsLocal;
    CliniNovaDatabaseIP = other.CliniNovaDatabaseIP;
    CliniNovaDatabasePathFileName = other.CliniNovaDatabasePathFileName;
    CliniNovaDatabaseUser = other.CliniNovaDatabaseUser;
    CliniNovaDatabasePassword = other.CliniNovaDatabasePassword;
    JoursJournal = other.JoursJournal;
    SupprimerFichesEffacees = other.SupprimerFichesEffacees;
    HeureVerification = other.HeureVerification;
    RecouvrementMinutes = other.RecouvrementMinutes;
    TableEtat = other.TableEtat;
    // The tables are paired by index, which holds because the constructor fills Tables in the same
    // order in every context.
    for (qsizetype i = 0; i < Tables.size(); ++i) {
        TTableDef &table = *Tables[i];
        const TTableDef &from = *other.Tables[i];
        table.CanSynchro = from.CanSynchro;
        table.Damage = from.Damage;
        // The other context must be a different object: the list is emptied before the source is
        // read. Each field is then copied into a new object, so the two contexts share none.
        table.Fields.Clear();
        for (qsizetype f = 0; f < from.Fields.Count(); ++f)
            table.Fields.Add(std::make_unique<TSynchroField>(from.Fields.Items(f)));
    }
}

QList<TTableDef *> TContext::TablesInFileOrder()
{
    // The order of the sections in the file, with events before relances, whereas Tables has them
    // the other way round. Load, Save and the damage notice follow this one.
    return {&TableClients, &TableAnimaux, &TablePoids, &TableEvents, &TableRelances};
}

QList<const TTableDef *> TContext::TablesInFileOrder() const
{
    return {&TableClients, &TableAnimaux, &TablePoids, &TableEvents, &TableRelances};
}

void TContext::LoadSecret(TIniMem &store, TStoredSecret &secret, const QString &defaultValue)
{
    // The default goes through Unprotect just as a stored value does.
    const QString stored = store.ReadString(secret.Section, secret.Key, defaultValue);
    secret.Unreadable.clear();
    if (const auto plain = TSecretBox::Unprotect(stored)) {
        *secret.Value = *plain;
    } else {
        // An empty value together with a filled Unreadable is the mark SaveSecret looks for; the
        // description lets the password be named to the user.
        secret.Value->clear();
        secret.Unreadable = stored;
        UnreadablePasswords.append(secret.Description);
    }
}

void TContext::SaveSecret(TIniMem &store, const TStoredSecret &secret) const
{
    // A password that could not be read stays as it was stored until the user types a new one.
    const bool keepUnreadable = secret.Value->isEmpty() && !secret.Unreadable.isEmpty();
    // The unreadable text goes back exactly as it was: passing it through Protect would wrap a
    // protected value a second time.
    store.WriteString(secret.Section, secret.Key,
                      keepUnreadable ? secret.Unreadable : TSecretBox::Protect(*secret.Value));
}

void TContext::Load()
{
    // A TConfigReading rather than a plain TIniMem: the lookups below build the record from which
    // Notices works.
    TConfigReading store;
    // What an earlier call left is cleared first, so that the lists and notices speak of this
    // reading alone.
    UnreadablePasswords.clear();
    // Before any protected value is opened with the key.
    KeyFileNotice = TSecretBox::CheckKeyFile();
    FieldCountCuts.clear();
    ConfigNotices.clear();
    DamageNotice.clear();
    FDamageKept = false;
    for (TTableDef *table : Tables)
        table->Damage.clear();
    // The failure is held back until every field has its default, then thrown again, so the caller
    // learns of it with a usable context in hand. Only EInOutError is held; any other exception
    // leaves at once.
    std::exception_ptr failure;
    try {
        store.LoadFromFile(ConfigFileName());
    } catch (const EInOutError &) {
        // The store stays empty, so every setting below takes its default.
        failure = std::current_exception();
    }
    // Set before the exception leaves, so saving is refused even if the caller catches it and
    // carries on.
    FLoadFailed = failure != nullptr;

    // A negative number in the file counts as 0; the same goes for JoursJournal and
    // RecouvrementMinutes below.
    FrequenceSynchroInMinutes =
        qMax(0, store.ReadInteger(SectionSettings, QStringLiteral("FrequenceSynchroInMinutes"), 0));
    SynchroAutoStart = store.ReadBool(SectionSettings, QStringLiteral("SynchroAutoStart"), false);
    Host = store.ReadString(SectionMySQL, QStringLiteral("Host"), QString());
    Port = store.ReadInteger(SectionMySQL, QStringLiteral("Port"), 0);
    DatabaseName = store.ReadString(SectionMySQL, QStringLiteral("DatabaseName"), QString());
    Login = store.ReadString(SectionMySQL, QStringLiteral("Login"), QString());
    LoadSecret(store, FMySQLPassword, QString());
    CliniNovaDatabaseIsLocal = store.ReadBool(SectionSettings, QStringLiteral("CliniNovaDatabaseIsLocal"), true);
    CliniNovaDatabaseIP =
        store.ReadString(SectionSettings, QStringLiteral("CliniNovaDatabaseIP"), DefaultCliniNovaDatabaseIP);
    CliniNovaDatabasePathFileName = store.ReadString(SectionSettings, QStringLiteral("CliniNovaDatabasePathFileName"),
                                                     DefaultCliniNovaDatabasePathFileName);
    // With 0, TellAtExit writes nothing in the journal.
    JoursJournal = qMax(0, store.ReadInteger(SectionSettings, QStringLiteral("JoursJournal"), DefaultJoursJournal));
    SupprimerFichesEffacees = store.ReadBool(SectionSettings, QStringLiteral("SupprimerFichesEffacees"), false);
    HeureVerification =
        store.ReadString(SectionSettings, QStringLiteral("HeureVerification"), DefaultHeureVerification).trimmed();
    RecouvrementMinutes =
        qMax(0, store.ReadInteger(SectionSettings, QStringLiteral("RecouvrementMinutes"), DefaultRecouvrementMinutes));
    CliniNovaDatabaseUser = store.ReadString(SectionLocal, QStringLiteral("User"), DefaultCliniNovaDatabaseUser);
    LoadSecret(store, FLocalPassword, DefaultCliniNovaDatabasePassword);
    SslMode = store.ReadString(SectionMySQL, QStringLiteral("SslMode"), DefaultSslMode);
    SslCa = store.ReadString(SectionMySQL, QStringLiteral("SslCa"), QString());
    Compression = ReadCompression(store);
    TableEtat = store.ReadString(SectionMySQL, QStringLiteral("TableEtat"), QString()).trimmed();

    // A number returned by LoadFromIni is kept beside the count of fields really loaded, so that
    // both can be told.
    for (TTableDef *table : TablesInFileOrder())
        if (const std::optional<qint32> stored = table->LoadFromIni(store))
            FieldCountCuts.append({table->SectionName, *stored, qint32(table->Fields.Count())});

    // Leaves before the two checks below: with an empty store, each table's section would be
    // reported as missing.
    if (failure)
        std::rethrow_exception(failure);
    // Must follow the last lookup, those of the tables included, or lines of keys read later would
    // go unmentioned.
    ConfigNotices = store.Notices();
    FindDamage(store);
}

// Looks for two signs: a file that ends inside a line, and a table section that is missing. Each
// adds to the notice, and marks the tables concerned through Damage. A file that cannot be found
// is not damage.
void TContext::FindDamage(const TIniMem &store)
{
    if (!QFileInfo::exists(ConfigFileName()))
        return; // no file: the defaults, as asked
    QStringList sections;
    store.ReadSections(sections);
    const auto hasSection = [&sections](const QString &name) {
        return std::any_of(sections.begin(), sections.end(),
                           [&name](const QString &section) { return TIniMem::SameName(section, name); });
    };
    const QString repair = QStringLiteral(" ; réparez config.ini puis redémarrez Tidewell : les fiches modifiées "
                                          "entre-temps seront alors envoyées");
    QStringList faults;
    QStringList touched;
    // The line cut short is the last one, so it is put down to the last section listed. If that is
    // [Settings], the fault is told but no table is marked.
    if (store.FileEndsInsideLine()) {
        const QString line = store.FileLines().isEmpty() ? QString() : store.FileLines().last();
        const QString section = sections.isEmpty() ? QString() : sections.last();
        faults.append(section.isEmpty()
                          ? QStringLiteral("il s'arrête au milieu de sa ligne %1").arg(TConfigReading::Quoted(line))
                          : QStringLiteral("il s'arrête au milieu de la ligne %1 de [%2]")
                                .arg(TConfigReading::Quoted(line), section));
        for (TTableDef *table : TablesInFileOrder())
            if (!section.isEmpty() && TIniMem::SameName(table->SectionName, section)) {
                table->Damage = QStringLiteral("la section [%1] de config.ini s'arrête au milieu d'une ligne")
                                    .arg(table->SectionName) +
                                repair;
                touched.append(table->TableName);
            }
    }
    QStringList missing;
    // No table is listed twice in touched: one marked above has its section in the file, so it is
    // skipped here.
    for (TTableDef *table : TablesInFileOrder()) {
        if (hasSection(table->SectionName))
            continue;
        missing.append(QLatin1Char('[') + table->SectionName + QLatin1Char(']'));
        table->Damage = QStringLiteral("la section [%1] manque dans config.ini").arg(table->SectionName) + repair;
        touched.append(table->TableName);
    }
    if (missing.size() == 1)
        faults.append(QStringLiteral("la section %1 manque").arg(missing.first()));
    else if (!missing.isEmpty())
        faults.append(QStringLiteral("les sections %1 manquent").arg(missing.join(QStringLiteral(", "))));
    if (faults.isEmpty())
        return;
    // From here on SaveAtExit leaves the file alone, so what remains of it can still be repaired
    // by hand.
    FDamageKept = true;
    DamageNotice = QStringLiteral("config.ini est endommagé (%1) : ").arg(faults.join(QStringLiteral(" ; ")));
    // With the sections of events and relances missing, this reads "les tables events, relances
    // restent en échec…". When no table is touched the clause is left out.
    if (!touched.isEmpty())
        DamageNotice +=
            QStringLiteral("%1 %2 en échec, sans qu'aucune fiche soit perdue, jusqu'à ce qu'il soit "
                           "réparé et Tidewell redémarré ; ")
                .arg(touched.size() == 1 ? QStringLiteral("la table ") + touched.first()
                                         : QStringLiteral("les tables ") + touched.join(QStringLiteral(", ")),
                     touched.size() == 1 ? QStringLiteral("reste") : QStringLiteral("restent"));
    DamageNotice += QStringLiteral("il n'est pas réécrit à la fermeture tant que « Paramétrage » n'a pas été validé.");
}

// False means the file was left alone on purpose; a save that fails shows as an exception instead.
// DoneCommonVar has a different message for each.
bool TContext::SaveAtExit()
{
    if (FDamageKept)
        return false;
    Save();
    return true;
}

void TContext::RefuseUnlessLoaded() const
{
    // After a failed reading the fields hold defaults, and writing them would replace settings
    // that may still be intact on disk.
    if (FLoadFailed)
        throw EInOutError(QStringLiteral("%1 n'a pas pu être lu au démarrage : il n'est pas remplacé, pour ne pas "
                                         "perdre les paramètres qu'il contient")
                              .arg(ConfigFileName()));
}

// Writes the mappings of the given tables and turns their CanSynchro on; other settings changed in
// memory are not written. The file is saved before the tables are touched, so if that throws, they
// keep the mappings they had.
void TContext::SaveMappings(const QList<std::pair<TTableDef *, std::vector<TSynchroField>>> &mappings)
{
    RefuseUnlessLoaded();
    TIniMem store;
    store.LoadFromFile(ConfigFileName());
    for (const auto &[table, fields] : mappings) {
        store.WriteBool(table->SectionName, QStringLiteral("CanSynchro"), true);
        TSynchroFieldList::WriteMappingsToIni(store, table->SectionName, fields);
    }
    store.SaveToFile(ConfigFileName());
    FDamageKept = false;
    for (const auto &[table, fields] : mappings) {
        // Read back from the store just saved, so memory holds what the file itself gives for
        // these sections.
        table->LoadFromIni(store);
        // Its section is whole now.
        table->Damage.clear();
    }
}

// Does not look at FDamageKept: called directly, it replaces a damaged file with the settings in
// memory. Only SaveAtExit holds back.
void TContext::Save()
{
    RefuseUnlessLoaded();
    TIniMem store;
    // The file is read again first: a store begun empty would write back nothing but the keys set
    // below, and lose the others.
    store.LoadFromFile(ConfigFileName());

    store.WriteInteger(SectionSettings, QStringLiteral("FrequenceSynchroInMinutes"), FrequenceSynchroInMinutes);
    store.WriteBool(SectionSettings, QStringLiteral("SynchroAutoStart"), SynchroAutoStart);
    store.WriteString(SectionMySQL, QStringLiteral("Host"), Host);
    store.WriteInteger(SectionMySQL, QStringLiteral("Port"), Port);
    store.WriteString(SectionMySQL, QStringLiteral("DatabaseName"), DatabaseName);
    store.WriteString(SectionMySQL, QStringLiteral("Login"), Login);
    // Goes through SaveSecret, not WriteString, so the password is never written as plain text
    // from here.
    SaveSecret(store, FMySQLPassword);
    store.WriteBool(SectionSettings, QStringLiteral("CliniNovaDatabaseIsLocal"), CliniNovaDatabaseIsLocal);
    store.WriteString(SectionSettings, QStringLiteral("CliniNovaDatabaseIP"), CliniNovaDatabaseIP);
    store.WriteString(SectionSettings, QStringLiteral("CliniNovaDatabasePathFileName"), CliniNovaDatabasePathFileName);
    store.WriteInteger(SectionSettings, QStringLiteral("JoursJournal"), JoursJournal);
    store.WriteBool(SectionSettings, QStringLiteral("SupprimerFichesEffacees"), SupprimerFichesEffacees);
    store.WriteString(SectionSettings, QStringLiteral("HeureVerification"), HeureVerification);

    for (TTableDef *table : TablesInFileOrder())
        table->SaveToIni(store);

    store.WriteString(SectionLocal, QStringLiteral("User"), CliniNovaDatabaseUser);
    SaveSecret(store, FLocalPassword);
    // Keys added after the first version come last, so that files written before keep their order.
    store.WriteString(SectionMySQL, QStringLiteral("SslMode"), SslMode);
    store.WriteString(SectionMySQL, QStringLiteral("SslCa"), SslCa);
    store.WriteString(SectionMySQL, QStringLiteral("Compression"), CompressionText(Compression));
    store.WriteInteger(SectionSettings, QStringLiteral("RecouvrementMinutes"), RecouvrementMinutes);
    store.WriteString(SectionMySQL, QStringLiteral("TableEtat"), TableEtat);

    store.SaveToFile(ConfigFileName());
    // Reached only when the write has not thrown; otherwise the flag stays and the save at exit is
    // still held back.
    FDamageKept = false;
}
