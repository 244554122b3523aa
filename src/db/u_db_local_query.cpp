/*
 * Runs one SQL statement on a local Firebird database and steps forward through its rows. Open
 * prepares the text if it has changed, sends the parameter values as one message, opens the cursor
 * and fetches the first row; Next then replaces the current row. Fields are read out of the raw
 * row buffer at the offsets Prepare recorded. Rows come from the cursor directly or, after
 * ReadAhead, from a helper thread, and FetchNext hides the difference. Changing the text closes
 * the cursor and drops the parameters, so the text must be set before them.
 */
#include "db/u_db_local.h"
#include "db/u_db_local_client.h"
#include "db/u_db_local_impl.h"
#include "db/u_db_local_values.h"
#include "support/u_text_file.h"

#include <algorithm>
#include <cstring>

void TLocalQuery::TImpl::RequireReady() const
{
    if (!Database || !Database->Attachment)
        throw NotConnectedError();
    if (!Transaction || !Transaction->Transaction)
        throw NotActiveError();
}

// Converted at first need and kept until TextChanged. The reference returned points into that
// cached value, so it must not be held across a change of text.
const TPositionalSql &TLocalQuery::TImpl::PositionalSql()
{
    if (!Positional)
        Positional = ToPositionalSql(Text());
    return *Positional;
}

void TLocalQuery::TImpl::TextChanged()
{
    // The parameters belong to the statement: a new text starts with none set.
    Positional.reset();
    Params.clear();
}

void TLocalQuery::TImpl::Prepare()
{
    // Reopening with the same text but other parameter values keeps the statement and its columns;
    // only the input message is built again.
    const QString text = Text();
    if (Statement && text == PreparedText)
        return;
    Unprepare();
    const QByteArray bytes = EncodeText(PositionalSql().Text, TTextEncoding::Windows1252);
    FbGuard(ServerCalls(), [&] {
        TFbStatus status;
        Statement.reset(Database->Attachment->prepare(&status, Transaction->Transaction.get(), unsigned(bytes.size()),
                                                      bytes.constData(), SqlDialect,
                                                      Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        const TFbRef<Firebird::IMessageMetadata> metadata(Statement->getOutputMetadata(&status));
        const unsigned count = metadata->getCount(&status);
        for (unsigned i = 0; i < count; ++i) {
            TLocalColumn column;
            column.Alias = QString::fromUtf8(metadata->getAlias(&status, i));
            column.Relation = QString::fromUtf8(metadata->getRelation(&status, i));
            // The lowest bit of a Firebird SQL type only says that the column may be null.
            // Clearing it turns 497 into 496, SQL_LONG, so that one comparison serves both forms.
            column.Type = metadata->getType(&status, i) & ~1u;
            column.SubType = metadata->getSubType(&status, i);
            column.Scale = metadata->getScale(&status, i);
            // The low byte is the character set, the byte above it the collation: 309, which is 1
            // * 256 + 53, gives set 53.
            column.CharSet = metadata->getCharSet(&status, i) & 0xFF;
            column.Length = metadata->getLength(&status, i);
            column.Offset = metadata->getOffset(&status, i);
            column.NullOffset = metadata->getNullOffset(&status, i);
            // The length is in bytes, sized for the widest characters of the set: 80 bytes at four
            // bytes a character make 20 characters.
            column.CharLength = column.Length / FbMaxBytesPerChar(column.CharSet);
            Columns.append(column);
        }
        MessageLength = metadata->getMessageLength(&status);
    });
    const auto unreadable = std::find_if(Columns.cbegin(), Columns.cend(),
                                         [](const TLocalColumn &column) { return !IsReadableColumn(column); });
    if (unreadable != Columns.cend()) {
        // The message is built before Unprepare, which empties Columns and would leave this
        // iterator dangling.
        const QString message =
            (unreadable->Relation.isEmpty()
                 ? QStringLiteral("la colonne %1").arg(unreadable->Alias)
                 : QStringLiteral("la colonne %1 de la table %2").arg(unreadable->Alias, unreadable->Relation)) +
            QStringLiteral(" est de type %1, que ce programme ne sait pas lire").arg(ColumnTypeName(*unreadable));
        Unprepare();
        throw ELocalUnreadableColumn(message);
    }
    // Recorded last, once every column is known to be readable, because Prepare takes a matching
    // text as proof that the statement can be reused.
    PreparedText = text;
}

void TLocalQuery::TImpl::Unprepare()
{
    Columns.clear();
    MessageLength = 0;
    PreparedText.clear();
    try {
        FbEnd(ServerCalls(), Statement, [](auto *ending, TFbStatus &status) { ending->free(&status); });
    } catch (const EDatabaseError &) {
        // a statement of a lost connection: nothing is left to free on the server side
    }
}

// Moves to the next row and returns false at the end. While a helper exists its rows come first;
// once it is stopped and drained, Take gives no value and the same cursor goes on from here, so no
// row is lost or repeated.
bool TLocalQuery::TImpl::FetchNext()
{
    if (Ahead) {
        if (const std::optional<bool> taken = Ahead->Take(Row)) {
            // The end of the result does not clear HasRow: it tells whether this opening has given
            // a row at all, which is what IsEmpty reports.
            HasRow = HasRow || *taken;
            return *taken;
        }
        Ahead.reset(); // stopped, and every row it fetched taken
    }
    const int result = FbGuard(ServerCalls(), [&] {
        TFbStatus status;
        return Cursor->fetchNext(&status, Fetched.data());
    });
    if (result != Firebird::IStatus::RESULT_OK)
        return false;
    // The fetch wrote to a second buffer, swapped in only on success. At the end, or after a
    // failure, Row still holds the last good row.
    Row.swap(Fetched);
    HasRow = true;
    return true;
}

void TLocalQuery::TImpl::CloseCursor()
{
    // Must come first: destroying the helper joins its thread, which may still be fetching from
    // the cursor closed below.
    Ahead.reset();
    HasRow = false;
    AtEof = true;
    FbEnd(ServerCalls(), Cursor, [](auto *ending, TFbStatus &status) { ending->close(&status); });
}

const TLocalColumn &TLocalQuery::TImpl::Column(int index) const
{
    if (index < 0 || index >= Columns.size())
        throw EDatabaseError(QStringLiteral("Le champ lu n'appartient plus au résultat de la requête"));
    return Columns.at(index);
}

bool TLocalQuery::TImpl::IsNull(const TLocalColumn &column) const
{
    if (!HasRow)
        return true;
    // The indicator is copied out because its offset in a byte buffer is no promise of alignment
    // for a qint16. Any value but zero means null.
    qint16 flag = 0;
    std::memcpy(&flag, Row.data() + column.NullOffset, sizeof flag);
    return flag != 0;
}

QByteArray TLocalQuery::TImpl::ReadBlob(const TLocalColumn &column) const
{
    RequireReady();
    // The row holds only the blob's identifier; the content is read here, through the attachment
    // and within the query's transaction.
    ISC_QUAD id;
    std::memcpy(&id, Data(column), sizeof id);
    return FbGuard(ServerCalls(), [&] {
        TFbStatus status;
        TFbRef<Firebird::IBlob> blob(
            Database->Attachment->openBlob(&status, Transaction->Transaction.get(), &id, 0, nullptr));
        QByteArray bytes;
        char segment[32768];
        for (;;) {
            unsigned length = 0;
            const int result = blob->getSegment(&status, sizeof segment, segment, &length);
            // RESULT_SEGMENT means the buffer was filled before the segment ended, and the next
            // call brings the rest: a segment of 70000 bytes arrives as 32768, 32768 and 4464.
            if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
                break;
            bytes.append(segment, qsizetype(length));
        }
        FbEnd(blob, [](auto *ending, TFbStatus &endStatus) { ending->close(&endStatus); });
        return bytes;
    });
}

TLocalQuery::TLocalQuery(TLocalDatabase &database, TLocalTransaction &transaction) : d(std::make_unique<TImpl>())
{
    d->Database = database.d.get();
    d->Transaction = transaction.d.get();
    d->Database->Queries.append(d.get());
}

TLocalQuery::~TLocalQuery()
{
    // An exception must not leave a destructor, so the failure to close is swallowed. The cursor
    // goes before the statement it was opened from.
    try {
        d->CloseCursor();
    } catch (const EDatabaseError &) {
        // a lost connection: the cursor is released all the same
    }
    d->Unprepare();
    if (d->Database)
        d->Database->Queries.removeOne(d.get());
}

void TLocalQuery::SetSQL(const QString &text)
{
    Close();
    d->Lines = text.isEmpty() ? QStringList() : QStringList{text};
    d->TextChanged();
}

void TLocalQuery::ClearSQL()
{
    Close();
    d->Lines.clear();
    d->TextChanged();
}

void TLocalQuery::AddSQL(const QString &line)
{
    Close();
    d->Lines.append(line);
    d->TextChanged();
}

QString TLocalQuery::SQL() const
{
    return d->Text();
}

void TLocalQuery::TImpl::SetParam(const QString &name, const TLocalParamValue &value)
{
    // Names are matched without regard to case and stored in upper case, the form in which Open
    // looks them up. A name used at several places in the text is set once and sent at each of
    // them.
    const QString key = name.toUpper();
    const QStringList &used = PositionalSql().Names;
    if (std::none_of(used.begin(), used.end(), [&](const QString &place) { return place.toUpper() == key; }))
        throw EDatabaseError(QStringLiteral("Paramètre '%1' introuvable").arg(name));
    Params.insert(key, value);
}

void TLocalQuery::SetParamDateTime(const QString &name, const TDateTime &value)
{
    d->SetParam(name, value);
}

void TLocalQuery::SetParamInteger(const QString &name, qint32 value)
{
    d->SetParam(name, value);
}

namespace {

// The values of the parameters, in the order of their places, with a description of their types.
struct TInputMessage
{
    TFbRef<Firebird::IMessageMetadata> Metadata;
    std::vector<unsigned char> Buffer;
};

// Works in two passes: the types are declared first, the client derives the layout from them, and
// only then can the values be copied to their offsets. Without parameters the message stays empty
// and Open passes null for both its parts.
void BuildInput(TFbStatus &status, const QList<TLocalParamValue> &values, TInputMessage &message)
{
    if (values.isEmpty())
        return;
    const TFbRef<Firebird::IMetadataBuilder> builder(FbMaster()->getMetadataBuilder(&status, unsigned(values.size())));
    for (unsigned i = 0; i < unsigned(values.size()); ++i) {
        // An unset parameter travels as a NULL integer; the server converts each to the type it expects.
        if (std::holds_alternative<TDateTime>(values[i])) {
            builder->setType(&status, i, SQL_TIMESTAMP);
            builder->setLength(&status, i, sizeof(ISC_TIMESTAMP));
        } else {
            builder->setType(&status, i, SQL_LONG);
            builder->setLength(&status, i, sizeof(ISC_LONG));
            builder->setScale(&status, i, 0);
        }
    }
    message.Metadata.reset(builder->getMetadata(&status));

    message.Buffer.assign(message.Metadata->getMessageLength(&status), 0);
    for (unsigned i = 0; i < unsigned(values.size()); ++i) {
        unsigned char *data = message.Buffer.data() + message.Metadata->getOffset(&status, i);
        // An indicator of -1 marks a null; the value's own bytes then stay at the zeros the buffer
        // was filled with.
        const qint16 isNull = std::holds_alternative<std::monostate>(values[i]) ? -1 : 0;
        std::memcpy(message.Buffer.data() + message.Metadata->getNullOffset(&status, i), &isNull, sizeof isNull);
        if (const auto *integer = std::get_if<qint32>(&values[i])) {
            const ISC_LONG value = *integer;
            std::memcpy(data, &value, sizeof value);
        } else if (const auto *dateTime = std::get_if<TDateTime>(&values[i])) {
            const ISC_TIMESTAMP value = EncodeFbTimestamp(*dateTime);
            std::memcpy(data, &value, sizeof value);
        }
    }
}

} // namespace

void TLocalQuery::Open()
{
    // As with the platform's datasets, opening an open query keeps it as it is.
    if (d->Cursor)
        return;
    d->RequireReady();
    d->Prepare();

    QList<TLocalParamValue> values;
    // Names holds one entry per place, so the list follows the order of the statement, repeats
    // included. A parameter never set yields an empty value, sent as null.
    for (const QString &name : d->PositionalSql().Names)
        values.append(d->Params.value(name.toUpper()));

    FbGuard(d->ServerCalls(), [&] {
        TFbStatus status;
        TInputMessage input;
        BuildInput(status, values, input);
        // No output format is given, so rows arrive in the statement's own, the one the offsets in
        // Columns and MessageLength describe.
        d->Cursor.reset(d->Statement->openCursor(&status, d->Transaction->Transaction.get(), input.Metadata.get(),
                                                 input.Buffer.empty() ? nullptr : input.Buffer.data(), nullptr, 0));
    });
    d->Row.assign(d->MessageLength, 0);
    d->Fetched.assign(d->MessageLength, 0);
    d->HasRow = false;
    d->AtEof = false;
    try {
        // The first row is fetched at once, so Eof and the fields can be read straight after Open.
        // If that fetch fails, the cursor is closed again and the query is left inactive.
        d->AtEof = !d->FetchNext();
    } catch (const EDatabaseError &) {
        try {
            d->CloseCursor();
        } catch (const EDatabaseError &) {
            // the first failure is the one to report
        }
        throw;
    }
}

void TLocalQuery::Next()
{
    if (!d->Cursor)
        throw EDatabaseError(QStringLiteral("La requête n'est pas ouverte"));
    if (!d->AtEof)
        d->AtEof = !d->FetchNext();
}

void TLocalQuery::ReadAhead()
{
    // A call that cannot be served is ignored, and rows go on being fetched one at a time.
    if (!d->Cursor || d->AtEof || d->Ahead || d->ServerCalls())
        return;
    // A blob is read through the attachment, which the thread would be using meanwhile.
    if (std::any_of(d->Columns.cbegin(), d->Columns.cend(),
                    [](const TLocalColumn &column) { return column.Type == SQL_BLOB; }))
        return;
    // Open has already fetched the first row, so the thread starts at the row after the current
    // one.
    d->Ahead = std::make_unique<TLocalRowsAhead>(d->Cursor.get(), d->MessageLength);
}

void TLocalQuery::StopReadingAhead()
{
    // The helper is kept after its thread ends, because FetchNext must still hand out the rows it
    // has fetched before using the cursor itself.
    if (d->Ahead)
        d->Ahead->Stop();
}

bool TLocalQuery::Eof() const
{
    return d->AtEof;
}

bool TLocalQuery::IsEmpty() const
{
    return !d->HasRow;
}

void TLocalQuery::Close()
{
    d->CloseCursor();
}

bool TLocalQuery::Active() const
{
    return d->Cursor != nullptr;
}

TLocalField TLocalQuery::FieldByName(const QString &name) const
{
    return TLocalField(*this, FieldIndex(name));
}

int TLocalQuery::FieldIndex(const QString &name) const
{
    if (!d->Cursor)
        throw EDatabaseError(QStringLiteral("La requête n'est pas ouverte"));
    // When two columns share an alias, the first one is found; the other can be reached only by
    // its index.
    for (int i = 0; i < d->Columns.size(); ++i)
        if (d->Columns.at(i).Alias.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw EDatabaseError(QStringLiteral("Champ '%1' introuvable").arg(name));
}
