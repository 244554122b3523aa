/*
 * Checks the INI store TIniMem from the bytes of a file to the bytes written back. Most tests
 * write bytes to a temporary folder, load them into a store of their own, read or change values,
 * then compare what is read, listed or saved. The slots ending in _data supply the rows for the
 * slot of the same name. The rules checked are how lines become sections and keys, which encoding
 * is kept on saving, and what a failed load leaves in the store.
 */
#include "fixtures/u_test_helpers.h"
#include "support/u_datetime.h"
#include "support/u_exceptions.h"
#include "support/u_objet_TIniMem.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

class TstTIniMem : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with the object. Names such as in.ini and out.ini are
    // overwritten from row to row, so a test must write its input before it loads it.
    QTemporaryDir FDir;
    QString Path(const QString &name) const { return FDir.filePath(name); }

    // The bytes of a literal, NULs included.
    template <qsizetype N> static QByteArray Raw(const char (&bytes)[N]) { return QByteArray(bytes, N - 1); }

    // The WriteBom flag makes the encoder put the byte-order mark in front of the text. Without it
    // the UTF-16 rows would have no mark to be recognised by.
    static QByteArray WithMark(const QString &text, QStringConverter::Encoding encoding)
    {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        return encoder(text);
    }

    // Goes through a real file so that decoding and line splitting are tested too, not just the
    // lookup.
    void LoadBytes(TIniMem &store, const QByteArray &bytes)
    {
        WriteBytes(Path(QStringLiteral("in.ini")), bytes);
        store.LoadFromFile(Path(QStringLiteral("in.ini")));
    }

private slots:
    // The word <default> in the last column means that nothing was found, which keeps a missing
    // key apart from a key with an empty value.
    void lookUp_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("case-insensitive section and key") << QByteArray("[Settings]\r\nHost=srv\r\n") << "settings"
                                                          << "HOST"
                                                          << "srv";
        QTest::newRow("accented letters match their capitals") << QByteArray("[Général]\nÉté=1\n") << "GÉNÉRAL"
                                                               << "été"
                                                               << "1";
        QTest::newRow("first duplicate key wins") << QByteArray("[S]\nA=1\nA=2\n") << "S"
                                                  << "A"
                                                  << "1";
        // The search stops at the first [S], which holds only A. B stands in the second [S] and is
        // not reached, so the default comes back.
        QTest::newRow("first duplicate section wins") << QByteArray("[S]\nA=1\n[S]\nB=2\n") << "S"
                                                      << "B"
                                                      << "<default>";
        // The key is everything before the =, blanks included. "Host = v" therefore has the key
        // "Host " and the value " v", as the next row shows.
        QTest::newRow("blank before = belongs to the key") << QByteArray("[S]\nHost = v\n") << "S"
                                                           << "Host"
                                                           << "<default>";
        QTest::newRow("key with its blank") << QByteArray("[S]\nHost = v\n") << "S"
                                            << "Host "
                                            << " v";
        // A header must end with its bracket. "[T] " does not, so it is an ordinary line of [S],
        // and the B=2 below it belongs to [S] as well.
        QTest::newRow("header with trailing blank is a line") << QByteArray("[S]\n[T] \nB=2\n") << "S"
                                                              << "B"
                                                              << "2";
        QTest::newRow("header with remark is not a section") << QByteArray("[S]\n[T] ;x\nB=2\n") << "T"
                                                             << "B"
                                                             << "<default>";
        // Lines above the first header belong to no section, and asking for the empty section name
        // does not find them. Only a header written [] makes a section of that name, as in the
        // next row.
        QTest::newRow("lines before the first section") << QByteArray("A=1\n[S]\nB=2\n") << ""
                                                        << "A"
                                                        << "<default>";
        QTest::newRow("empty-named section") << QByteArray("[]\nA=1\n") << ""
                                             << "A"
                                             << "1";
        QTest::newRow("lone [ is an ordinary line") << QByteArray("[S]\n[\nA=1\n") << "S"
                                                    << "A"
                                                    << "1";
        QTest::newRow("semicolon after a value is kept") << QByteArray("[S]\nA=1 ;c\n") << "S"
                                                         << "A"
                                                         << "1 ;c";
        QTest::newRow("value keeps a second =") << QByteArray("[S]\nA=b=c\n") << "S"
                                                << "A"
                                                << "b=c";
        QTest::newRow("empty value is not the default") << QByteArray("[S]\nA=\n") << "S"
                                                        << "A"
                                                        << "";
        // The empty key matches "=v", whose key part is empty, but passes over "noequals", which
        // has no key at all.
        QTest::newRow("empty key finds a line starting with =") << QByteArray("[S]\nnoequals\n=v\n") << "S"
                                                                << ""
                                                                << "v";
        QTest::newRow("line without = has no key") << QByteArray("[S]\nA\n") << "S"
                                                   << "A"
                                                   << "<default>";
        QTest::newRow("comment line dropped") << QByteArray("[S]\n;A=1\n") << "S"
                                              << ";A"
                                              << "<default>";
        QTest::newRow("lone CR and LF end lines") << QByteArray("[S]\rA=1\nB=2") << "S"
                                                  << "B"
                                                  << "2";
        // The length 14 is given because the constructor would otherwise stop at the first NUL: 11
        // bytes of text and 3 NULs. NULs at the very end are accepted and do not become part of
        // the value 2.
        QTest::newRow("NUL ends the text") << QByteArray("[S]\nA=1\nB=2\0\0\0", 14) << "S"
                                           << "B"
                                           << "2";
        // The mark has to be taken off before the lines are read. Left in place, the first line
        // would not start with [ and the whole first section would be lost.
        QTest::newRow("UTF-8 byte-order mark before the first header")
            << QByteArray("\xEF\xBB\xBF[S]\nA=1\n[T]\nB=2\n") << "S"
            << "A"
            << "1";
        QTest::newRow("sections after a byte-order mark are read")
            << QByteArray("\xEF\xBB\xBF[S]\nA=1\n[T]\nB=2\n") << "T"
            << "B"
            << "2";
        // The literal is split after \xe9 because the d that follows is a hexadecimal digit and
        // would be read as part of the escape. The byte E9 followed by d is not valid UTF-8, and
        // the file has no mark, so it is read as Windows-1252, where 80 is the euro sign.
        QTest::newRow("Windows-1252 file") << QByteArray("[S]\nNom=Fr\xe9"
                                                         "d\xe9ric \x80\n")
                                           << "S"
                                           << "Nom"
                                           << "Frédéric €";
    }

    void lookUp()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TIniMem store;
        LoadBytes(store, file);
        QCOMPARE(store.ReadString(section, key, QStringLiteral("<default>")), expected);
    }

    // Loading drops the line before the first header, the remark and the empty line. The line of
    // three blanks, the duplicate key and the second [S] stay in their places. Saving ends every
    // line with CR LF, whatever the file had, and puts an empty line after each section.
    void loadAndSaveKeepsWhatItDoesNotChange()
    {
        TIniMem store;
        LoadBytes(store, "before=1\r\n[S]\r\n; remark\r\nA=1\r\n\r\n   \r\nA=dup\r\n[T]\nB=2\n[S]\nC=3\n");
        store.SaveToFile(Path(QStringLiteral("out.ini")));
        QCOMPARE(ReadBytes(Path(QStringLiteral("out.ini"))),
                 QByteArray("[S]\r\nA=1\r\n   \r\nA=dup\r\n\r\n[T]\r\nB=2\r\n\r\n[S]\r\nC=3\r\n\r\n"));
    }

    // A write finds the section and key whatever their case. The replaced line takes the spelling
    // of the call, host=b, while the header stays [Settings]. A new key goes after the last line
    // of its section, and a new section goes at the end.
    void writeReplacesFirstKeyOrAppends()
    {
        TIniMem store;
        LoadBytes(store, "[Settings]\nHost=a\nPort=1\n[S]\nX=1\n");
        store.WriteString(QStringLiteral("settings"), QStringLiteral("host"), QStringLiteral("b"));
        store.WriteString(QStringLiteral("Settings"), QStringLiteral("New"), QStringLiteral("n"));
        store.WriteInteger(QStringLiteral("Other"), QStringLiteral("K"), -5);
        QStringList lines;
        store.GetStrings(lines);
        QCOMPARE(lines,
                 QStringList({"[Settings]", "host=b", "Port=1", "New=n", "", "[S]", "X=1", "", "[Other]", "K=-5", ""}));
    }

    // Lines the program does not write go back byte for byte, in either encoding; new text is
    // written in the encoding of the file.
    void untouchedLinesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        // The bytes 81 and 9D stand for no character in Windows-1252, so they survive only if the
        // line is kept as bytes. The extra CR LF at the end of the expected file is the empty line
        // that saving adds after a section.
        QTest::newRow("Windows-1252") << QByteArray("[S]\r\nChemin=C:\\Donn\xe9"
                                                    "es\r\nA=0\r\n\x81odd=\x9d\r\n")
                                      << QByteArray("[S]\r\nChemin=C:\\Donn\xe9"
                                                    "es\r\nA=\xe9t\xe9\r\n\x81odd=\x9d\r\n\r\n");
        QTest::newRow("UTF-8") << QByteArray("[S]\r\nChemin=C:\\Donn\xc3\xa9"
                                             "es\r\nA=0\r\n")
                               << QByteArray("[S]\r\nChemin=C:\\Donn\xc3\xa9"
                                             "es\r\nA=\xc3\xa9t\xc3\xa9\r\n\r\n");
    }

    void untouchedLinesKeepTheirBytes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        TIniMem store;
        LoadBytes(store, file);
        // The same text must come out as E9 74 E9 in the Windows-1252 file and as C3 A9 74 C3 A9
        // in the UTF-8 one.
        store.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("été"));
        store.SaveToFile(Path(QStringLiteral("out.ini")));
        QCOMPARE(ReadBytes(Path(QStringLiteral("out.ini"))), expected);
    }

    // Windows editors write a byte-order mark, and Notepad's "Unicode" is UTF-16 with one: such a file
    // loads, goes back byte for byte when nothing is written, and takes new text in its own encoding.
    void encodingsWithAMark_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("afterWrite"); // once A is written as "été"

        // The text already ends with the empty line that saving adds, so an unchanged file can be
        // compared byte for byte. The emoji lies beyond 16 bits: it takes a surrogate pair in
        // UTF-16 and four bytes in UTF-8.
        const QString text = QStringLiteral("[S]\r\nNom=Frédéric 😀\r\nA=0\r\n\r\n");
        const QString written = QStringLiteral("[S]\r\nNom=Frédéric 😀\r\nA=été\r\n\r\n");
        const QString name = QStringLiteral("Frédéric 😀");
        QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << name
                               << QByteArray("\xEF\xBB\xBF") + written.toUtf8();
        QTest::newRow("UTF-16 LE") << WithMark(text, QStringConverter::Utf16LE) << name
                                   << WithMark(written, QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << WithMark(text, QStringConverter::Utf16BE) << name
                                   << WithMark(written, QStringConverter::Utf16BE);
        // Bytes as Notepad writes them, for a check that owes nothing to Qt's encoders.
        QTest::newRow("UTF-16 LE spelled out")
            << Raw("\xFF\xFE[\0S\0]\0\r\0\n\0N\0o\0m\0=\0\xE9\0\r\0\n\0\r\0\n\0") << QStringLiteral("é")
            << Raw("\xFF\xFE[\0S\0]\0\r\0\n\0N\0o\0m\0=\0\xE9\0\r\0\n\0A\0=\0\xE9\0t\0\xE9\0\r\0\n\0\r\0\n\0");
    }

    void encodingsWithAMark()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QByteArray, afterWrite);
        const QString out = Path(QStringLiteral("out.ini"));
        TIniMem store;
        LoadBytes(store, file);
        QCOMPARE(store.ReadString(QStringLiteral("s"), QStringLiteral("nom"), {}), name);
        store.SaveToFile(out);
        QCOMPARE(ReadBytes(out), file);
        // Replaces A=0 in the rows that have it. The spelled-out row has no A, so there the line
        // is added after Nom, ahead of the empty line that closes the section.
        store.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("été"));
        store.SaveToFile(out);
        QCOMPARE(ReadBytes(out), afterWrite);
    }

    // Reading these would drop or garble what they hold, so they are refused and the store keeps what it
    // had; the callers then never write over the file.
    void undecodableFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The mark promises UTF-8, but E9 followed by d is not valid in it. The mark decides, and
        // the file is not tried again as Windows-1252.
        QTest::newRow("UTF-8 mark before Windows-1252 text") << Raw("\xEF\xBB\xBF[S]\r\nNom=Fr\xE9"
                                                                    "d\xE9ric\r\n");
        // Nine bytes: the mark, three whole characters and the first half of a line feed.
        QTest::newRow("UTF-16 with an odd number of bytes") << Raw("\xFF\xFE[\0S\0]\0\n");
        // The bytes 00 D8 are the unit D800, which needs a low surrogate after it and gets the
        // letter b. The literal is split so that b is not read as part of the escape.
        QTest::newRow("UTF-16 with a lone high surrogate") << Raw("\xFF\xFE[\0S\0]\0\n\0A\0=\0\x00\xD8"
                                                                  "b\0");
        QTest::newRow("UTF-16 BE with a lone low surrogate") << Raw("\xFE\xFF\0[\0S\0]\0\n\xDC\x00");
        // The UTF-32 mark starts with the same FF FE as the UTF-16 one. Read as UTF-16, the two
        // zero bytes after it would be a NUL with text behind it.
        QTest::newRow("UTF-32") << Raw("\xFF\xFE\0\0[\0\0\0S\0\0\0]\0\0\0");
        // Without a mark these are single bytes with a NUL after each character, so text follows a
        // NUL. The literal is split because \0 followed by 1 would be one octal escape.
        QTest::newRow("UTF-16 without a mark") << Raw("[\0S\0]\0\r\0\n\0A\0=\0"
                                                      "1\0");
        // NULs are accepted only when nothing but NULs follows. Here B=2 stands behind one and
        // would be lost on the next save.
        QTest::newRow("text after a NUL") << Raw("[S]\nA=1\n\0B=2\n");
        QTest::newRow("UTF-8 mark, text after a NUL") << Raw("\xEF\xBB\xBF[S]\nA=1\n\0B=2\n");
        QTest::newRow("UTF-16, text after a NUL") << Raw("\xFF\xFE[\0S\0]\0\n\0\0\0A\0");
    }

    void undecodableFiles()
    {
        QFETCH(QByteArray, file);
        TIniMem store;
        LoadBytes(store, "[S]\nA=1\n");
        WriteBytes(Path(QStringLiteral("bad.ini")), file);
        QVERIFY_THROWS_EXCEPTION(EEncodingError, store.LoadFromFile(Path(QStringLiteral("bad.ini"))));
        QCOMPARE(store.ReadString(QStringLiteral("S"), QStringLiteral("A"), QString()), QStringLiteral("1"));
        // A file of plain ASCII counts as UTF-8. The failed load must leave the encoding alone as
        // well as the lines, or a later save would write the old content in the encoding of the
        // refused file.
        QCOMPARE(store.Encoding(), TTextEncoding::Utf8);
    }

    // The number -99 is the default that the test passes to ReadInteger, so it marks text that is
    // not an integer. ReadBool follows the integer: 0 is false, any other number is true, and text
    // that is no number gives the default, even the word true. A blank is accepted before the
    // digits but not after them.
    void integerAndBool_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("boolWithDefaultFalse");
        QTest::addColumn<bool>("boolWithDefaultTrue");
        QTest::newRow("0x1F") << "0x1F" << 31 << true << true;
        QTest::newRow("leading blank") << " 12" << 12 << true << true;
        QTest::newRow("trailing blank") << "12 " << -99 << false << true;
        QTest::newRow("2") << "2" << 2 << true << true;
        QTest::newRow("-1") << "-1" << -1 << true << true;
        QTest::newRow("0") << "0" << 0 << false << false;
        QTest::newRow("word") << "true" << -99 << false << true;
        QTest::newRow("empty") << "" << -99 << false << true;
    }

    void integerAndBool()
    {
        QFETCH(QString, text);
        QFETCH(int, integer);
        QFETCH(bool, boolWithDefaultFalse);
        QFETCH(bool, boolWithDefaultTrue);
        TIniMem store;
        store.WriteString(QStringLiteral("S"), QStringLiteral("K"), text);
        QCOMPARE(store.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), -99), integer);
        QCOMPARE(store.ReadBool(QStringLiteral("S"), QStringLiteral("K"), false), boolWithDefaultFalse);
        QCOMPARE(store.ReadBool(QStringLiteral("S"), QStringLiteral("K"), true), boolWithDefaultTrue);
    }

    void dateTimes_data()
    {
        QTest::addColumn<qint64>("ticks");
        QTest::addColumn<QString>("written");
        QTest::addColumn<qint64>("readBack");
        const TDateTime midnight = TDateTime::Encode(2026, 3, 29);
        const TDateTime afternoon = TDateTime::Encode(2026, 12, 5, 14, 7, 9, 250000);
        QTest::newRow("midnight is the date alone") << midnight.Ticks() << "29/03/2026" << midnight.Ticks();
        // The time is left out when the whole seconds are zero, not only when the ticks are
        // exactly midnight. The 400000 ticks are less than a second, so only the date is written
        // and midnight is read back.
        QTest::newRow("a fraction after midnight is still midnight")
            << midnight.Ticks() + 400000 << "29/03/2026" << midnight.Ticks();
        // The fraction is cut off on writing, so the value read back equals WholeSeconds and not
        // the original ticks.
        QTest::newRow("fractions of a second are not written")
            << afternoon.Ticks() << "05/12/2026 14:07:09" << afternoon.WholeSeconds().Ticks();
    }

    void dateTimes()
    {
        QFETCH(qint64, ticks);
        QFETCH(QString, written);
        QFETCH(qint64, readBack);
        TIniMem store;
        store.WriteDateTime(QStringLiteral("S"), QStringLiteral("D"), TDateTime::FromTicks(ticks));
        QCOMPARE(store.ReadString(QStringLiteral("S"), QStringLiteral("D"), QString()), written);
        QCOMPARE(store.ReadDateTime(QStringLiteral("S"), QStringLiteral("D"), TDateTime()).Ticks(), readBack);
    }

    void typedReadsFallBackToTheirDefault()
    {
        TIniMem store;
        // Has both a date and a time other than midnight, so that the checks of WriteDate and
        // WriteTime below can tell which half was stored.
        const TDateTime fallback = TDateTime::Encode(2000, 1, 1, 1, 1, 1);
        // Well formed, but February has no 31st day, so the read must give the default rather than
        // move on into March.
        store.WriteString(QStringLiteral("S"), QStringLiteral("Bad"), QStringLiteral("31/02/2026 10:00:00"));
        store.WriteString(QStringLiteral("S"), QStringLiteral("Empty"), QString());
        QCOMPARE(store.ReadDateTime(QStringLiteral("S"), QStringLiteral("Bad"), fallback), fallback);
        QCOMPARE(store.ReadDateTime(QStringLiteral("S"), QStringLiteral("Empty"), fallback), fallback);
        QCOMPARE(store.ReadFloat(QStringLiteral("S"), QStringLiteral("Bad"), 2.5), 2.5);

        store.WriteDate(QStringLiteral("S"), QStringLiteral("Day"), fallback);
        store.WriteTime(QStringLiteral("S"), QStringLiteral("Time"), fallback);
        QCOMPARE(store.ReadDate(QStringLiteral("S"), QStringLiteral("Day"), TDateTime()),
                 TDateTime::Encode(2000, 1, 1));
        // Only the time of day is compared, as WriteTime stores no date.
        QCOMPARE(store.ReadTime(QStringLiteral("S"), QStringLiteral("Time"), TDateTime()).TimeOfDayTicks(),
                 fallback.TimeOfDayTicks());
        // A time alone is not a date, so the default comes back.
        QCOMPARE(store.ReadDate(QStringLiteral("S"), QStringLiteral("Time"), TDateTime()), TDateTime());
    }

    void sectionOperations()
    {
        TIniMem store;
        LoadBytes(store, "[A]\nx=1\nnokey\nx=2\n[B]\ny=1\n[A]\nz=1\n");
        // The old entry shows that the read methods empty the list first instead of adding to it.
        QStringList list{QStringLiteral("stale")};
        store.ReadSection(QStringLiteral("a"), list);
        // A line without = is listed as an empty name, so the list has one entry per line and
        // duplicate keys appear twice.
        QCOMPARE(list, QStringList({"x", "", "x"}));
        store.ReadSections(list);
        QCOMPARE(list, QStringList({"A", "B", "A"}));
        store.ReadSectionValues(QStringLiteral("A"), list);
        QCOMPARE(list, QStringList({"x=1", "nokey", "x=2"}));
        // A section that does not exist also empties the list, so the caller is not left with the
        // lines of the previous call.
        store.ReadSectionValues(QStringLiteral("missing"), list);
        QVERIFY(list.isEmpty());

        // Removes just the first match, whatever its case. The second x then comes into view and
        // reads as 2.
        store.DeleteKey(QStringLiteral("A"), QStringLiteral("X"));
        QCOMPARE(store.ReadString(QStringLiteral("A"), QStringLiteral("x"), QString()), QStringLiteral("2"));
        store.DeleteKey(QStringLiteral("missing"), QStringLiteral("x"));
        // Erases the first [A] and leaves the second one with z=1. Deleting from or erasing a
        // missing section changes nothing and throws nothing.
        store.EraseSection(QStringLiteral("A"));
        store.EraseSection(QStringLiteral("missing"));
        store.GetStrings(list);
        QCOMPARE(list, QStringList({"[B]", "y=1", "", "[A]", "z=1", ""}));
    }

    // The line break is saved as it is, so one value becomes two lines in the file. On reading
    // back, A holds only "one", and the rest has become a key of its own, two, with the value 2.
    void lineBreakInValueReadsBackAsLines()
    {
        TIniMem store;
        store.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("one\ntwo=2"));
        store.SaveToFile(Path(QStringLiteral("break.ini")));
        TIniMem reread;
        reread.LoadFromFile(Path(QStringLiteral("break.ini")));
        QCOMPARE(reread.ReadString(QStringLiteral("S"), QStringLiteral("A"), QString()), QStringLiteral("one"));
        QCOMPARE(reread.ReadString(QStringLiteral("S"), QStringLiteral("two"), QString()), QStringLiteral("2"));
    }

    void filesAtTheEdges()
    {
        TIniMem store;
        LoadBytes(store, "[S]\nA=1\n");
        // A file that does not exist is no error: the store becomes empty, and what it held before
        // is gone.
        store.LoadFromFile(Path(QStringLiteral("missing.ini")));
        QStringList lines;
        store.GetStrings(lines);
        QVERIFY(lines.isEmpty());

        store.SaveToFile(Path(QStringLiteral("empty.ini")));
        QVERIFY(QFile::exists(Path(QStringLiteral("empty.ini"))));
        QCOMPARE(ReadBytes(Path(QStringLiteral("empty.ini"))), QByteArray());

        store.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("2"));
        // UpdateFile takes no name and writes to the file of the last SaveToFile, here empty.ini,
        // not to the in.ini loaded at the start.
        store.UpdateFile();
        QCOMPARE(ReadBytes(Path(QStringLiteral("empty.ini"))), QByteArray("[S]\r\nA=2\r\n\r\n"));

        // Saving does not create missing folders. The failure reaches the caller as an exception.
        QVERIFY_THROWS_EXCEPTION(EInOutError, store.SaveToFile(Path(QStringLiteral("no/such/folder/x.ini"))));
    }

    // Unlike a missing file, which empties the store, a path that exists but cannot be read
    // throws, and the earlier content stays.
    void unreadableFileLeavesTheStoreAsItWas()
    {
        TIniMem store;
        LoadBytes(store, "[S]\nA=1\n");
        // A folder exists under that name but cannot be read as a file.
        QVERIFY_THROWS_EXCEPTION(EInOutError, store.LoadFromFile(FDir.path()));
        QCOMPARE(store.ReadString(QStringLiteral("S"), QStringLiteral("A"), QString()), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TstTIniMem)
#include "tst_objet_TIniMem.moc"
