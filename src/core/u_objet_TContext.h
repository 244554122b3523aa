#pragma once

#include "core/u_objet_TTableDef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>
#include <vector>

class TIniMem;

// Every setting of config.ini, and the five table definitions. Read once at start-up, written back at
// exit and when the parameters dialog is confirmed. Keys the object does not write (the field
// mappings above all) are kept as the file holds them, because Save loads the file before writing.
class TContext
{
public:
    // Nothing is read from disk here; config.ini is looked for in appFolder, which ends with a separator.
    explicit TContext(const QString &appFolder);
    virtual ~TContext() = default;
    TContext(const TContext &) = delete;
    TContext &operator=(const TContext &) = delete;

    // A config.ini that cannot be read or decoded raises EInOutError (EEncodingError) once every setting
    // has taken its default, as without a file; LoadFailed() is then true.
    void Load();
    // Raises EInOutError when the file cannot be written; the previous file is then left whole. Also
    // raises, and writes nothing, after a Load that failed: the file may hold settings that this object
    // never saw, and it is never written over.
    void Save();
    // The save at exit: as Save, except that a config.ini found damaged at the last Load (DamageNotice) is
    // left as it is, unless Save has written it since (the parameters dialog was confirmed), so that the
    // settings it lost do not become final and look deliberate. False when nothing was written for that.
    bool SaveAtExit();
    // The mappings of tables whose sections had none, as the user confirmed them: written into their
    // sections with "CanSynchro=1", every other line of config.ini kept as it is, in one save that replaces
    // the file whole or not at all; then held in memory, so that the next operation uses them. Raises as Save
    // does, and then changes nothing in memory either.
    void SaveMappings(const QList<std::pair<TTableDef *, std::vector<TSynchroField>>> &mappings);
    bool LoadFailed() const { return FLoadFailed; }
    QString ConfigFileName() const;
    // Ends with a separator.
    const QString &AppFolder() const { return FAppFolder; }
    // Takes every setting and every table's switch, mappings and damage of other: a copy that a dialog may
    // change to try settings before they are saved. Nothing is read or written on disk.
    void AssignSettings(const TContext &other);

    static const QString DefaultCliniNovaDatabaseIP;
    static const QString DefaultCliniNovaDatabasePathFileName;
    static const QString DefaultCliniNovaDatabaseUser;
    static const QString DefaultCliniNovaDatabasePassword;

    qint32 Port = 0;
    QString Host;
    QString Login;
    QString DatabaseName;
    QString Password;
    // Encryption of the MySQL session: a mode name as MySQL's clients take it (DISABLED, PREFERRED,
    // REQUIRED, VERIFY_CA, VERIFY_IDENTITY), and a CA file for the verifying modes.
    QString SslMode = DefaultSslMode;
    QString SslCa;
    static const QString DefaultSslMode;
    // The compressed protocol towards MySQL, used when the server offers it: never ("0"), always ("1"), or
    // ("auto", the default) unless the host is this computer or on its local network, where the processor
    // time it costs is worth more than the bytes it saves.
    enum class TCompression
    {
        Off,
        On,
        Auto,
    };
    TCompression Compression = TCompression::Auto;
    qint32 FrequenceSynchroInMinutes = 0;
    bool SynchroAutoStart = false;
    bool CliniNovaDatabaseIsLocal = false;
    QString CliniNovaDatabaseIP;
    QString CliniNovaDatabasePathFileName;
    // Login to the local database, section "CliniNova_Database".
    QString CliniNovaDatabaseUser;
    QString CliniNovaDatabasePassword;
    // Days of log files kept in journal/ besides today's; 0 writes no file.
    static constexpr qint32 DefaultJoursJournal = 30;
    qint32 JoursJournal = DefaultJoursJournal;
    // Verification of the MySQL tables: remote rows whose ID no longer exists locally are deleted (true)
    // or only counted; the time of day "hh:mm" after which the first complete cycle of each day is
    // followed by a verification (DefaultHeureVerification when the key is absent; empty: never).
    bool SupprimerFichesEffacees = false;
    QString HeureVerification = DefaultHeureVerification;
    static const QString DefaultHeureVerification;
    // Minutes before the end of the last complete cycle from which each cycle reads again, for the rows
    // stamped late by a workstation's clock or committed after the cycle that should have read them;
    // 0: none.
    static constexpr qint32 DefaultRecouvrementMinutes = 10;
    qint32 RecouvrementMinutes = DefaultRecouvrementMinutes;
    // A MySQL table where each computer writes how its last operation went (empty: none).
    QString TableEtat;

    TTableDef TablePoids;
    TTableDef TableRelances;
    TTableDef TableClients;
    TTableDef TableAnimaux;
    TTableDef TableEvents;
    // The same five, in the order clients, animaux, poids, relances, events.
    QList<TTableDef *> Tables;
    // clients, animaux, poids, events, relances: the order of the file and of a synchronisation cycle.
    QList<TTableDef *> TablesInFileOrder();
    QList<const TTableDef *> TablesInFileOrder() const;

    // Descriptions of the stored passwords that were protected but could not be read back (another
    // user's key, damaged text) at the last Load; each such password is empty in memory.
    QStringList UnreadablePasswords;
    // What the last Load found wrong with the key file of the protected passwords (others could read it,
    // another user's file); empty when nothing.
    QString KeyFileNotice;

    // The tables whose "FieldCount" was beyond any real table at the last Load: the count as stored and
    // the number of mappings read instead.
    struct TFieldCountCut
    {
        QString SectionName;
        qint32 Stored = 0;
        qint32 Kept = 0;
    };
    QList<TFieldCountCut> FieldCountCuts;

    // The lines of config.ini that the last Load did not read as their writer probably meant (blanks
    // around "=", a key or a section given twice, text after a header's "]"), each told in one line that
    // names it and what is read instead.
    QStringList ConfigNotices;

    // The one line that tells, after a Load, what a damaged config.ini lacks (it stops in the middle of a
    // line, or a table's section is missing) and what follows; empty when it is whole. The tables it touches
    // have their Damage set.
    QString DamageNotice;

private:
    void FindDamage(const TIniMem &store);
    // A file that could not be read at start may hold settings this object never saw: it is never written over.
    void RefuseUnlessLoaded() const;

    struct TStoredSecret
    {
        QString Section;
        QString Key;
        QString Description;
        QString *Value;
        QString Unreadable; // the stored text that could not be opened, kept until a new value is set
    };
    void LoadSecret(TIniMem &store, TStoredSecret &secret, const QString &defaultValue);
    void SaveSecret(TIniMem &store, const TStoredSecret &secret) const;

    QString FAppFolder;
    bool FLoadFailed = false;
    // Found damaged at the last Load, and not written since.
    bool FDamageKept = false;
    TStoredSecret FMySQLPassword;
    TStoredSecret FLocalPassword;
};
