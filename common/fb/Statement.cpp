/*
 * Prepares, binds, executes and reads one SQL statement through the engine's object API, with
 * XSQLDA descriptors describing and binding the variables. prepare turns named parameters into
 * positional ones, encodes the text in Windows-1252, prepares it in the current transaction, and
 * describes the inputs and outputs. execute binds the values into a freshly built input message,
 * then opens a cursor, takes a procedure's single row, or runs the statement. fetch fills the
 * output message that value, textBytes and integer read. A lifetime token and a generation tie the
 * statement to its attachment: it is prepared again after a reconnect and throws rather than read
 * once the attachment is gone.
 */
#include "common/fb/Statement.h"

#include "common/fb/Api.h"
#include "common/fb/Attachment.h"
#include "common/fb/Blob.h"
#include "common/fb/SqlLexer.h"
#include "common/fb/SqlParameters.h"
#include "common/fb/Status.h"
#include "common/fb/Transaction.h"
#include "common/text/Cp1252.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fb {

// An XSQLDA with room for its variables and, for outputs, the message buffer they point into.
struct Statement::Sqlda {
    explicit Sqlda(int count) { resize(count); }
    ~Sqlda() { std::free(da); }
    // Frees any previous descriptor and allocates a zeroed one with room for at least one
    // variable, so a statement without parameters or columns still has a valid XSQLDA. sqln
    // records the room; describe sets sqld later.
    void resize(int count)
    {
        std::free(da);
        const int n = count < 1 ? 1 : count;
        da = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
        da->version = SQLDA_VERSION1;
        da->sqln = static_cast<ISC_SHORT>(n);
    }
    XSQLDA* da = nullptr;
    // Made of max_align_t units so every field offset the engine computes is aligned.
    std::vector<std::max_align_t> message; // output: the row as the engine writes it
    std::vector<ISC_SHORT> indicators;     // input: one per variable
    std::vector<QByteArray> inputs;        // input: each parameter's bytes
    std::vector<ISC_SHORT> described;      // input: each parameter's type as the engine described it
};

// The input message of one execution, made from the bound variables.
struct Statement::Input {
    Input() = default;
    // Not copyable, because each Input releases its metadata once, in its destructor.
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input()
    {
        if (meta)
            meta->release();
    }
    // Built by bindInputs from the bound values; it stays null when the statement has no
    // parameters.
    Firebird::IMessageMetadata* meta = nullptr;
    std::vector<std::max_align_t> buffer;
    // Null when the buffer is empty, which is the case when no parameters were bound.
    unsigned char* data() { return buffer.empty() ? nullptr : reinterpret_cast<unsigned char*>(buffer.data()); }
};

namespace {

constexpr qint64 kJulianOfIscEpoch = 2400001; // 17 November 1858

QString encodeError(const QString& text, qsizetype at)
{
    // The offending character is taken whole: two code units when it starts with a high surrogate,
    // so a character outside the Basic Multilingual Plane is shown entire.
    return QStringLiteral("Le caractère « %1 » ne peut pas être enregistré dans la base (jeu Windows-1252) : « %2 »")
        .arg(text.mid(at, text.at(at).isHighSurrogate() ? 2 : 1), text);
}

QByteArray toDatabaseText(const QString& text)
{
    qsizetype bad = -1;
    // encode returns no value for text it cannot represent, and sets bad to the index of the first
    // offending character.
    std::optional<QByteArray> bytes = cp1252::encode(text, &bad);
    if (!bytes)
        throw Error(encodeError(text, bad));
    return *bytes;
}

StatementType typeFromInfo(int code)
{
    // Maps the engine's statement-type code; any code not listed gives Other.
    switch (code) {
    case isc_info_sql_stmt_select:
        return StatementType::Select;
    case isc_info_sql_stmt_select_for_upd:
        return StatementType::SelectForUpdate;
    case isc_info_sql_stmt_insert:
        return StatementType::Insert;
    case isc_info_sql_stmt_update:
        return StatementType::Update;
    case isc_info_sql_stmt_delete:
        return StatementType::Delete;
    case isc_info_sql_stmt_ddl:
        return StatementType::Ddl;
    case isc_info_sql_stmt_exec_procedure:
        return StatementType::ExecProcedure;
    case isc_info_sql_stmt_start_trans:
        return StatementType::StartTransaction;
    case isc_info_sql_stmt_commit:
        return StatementType::Commit;
    case isc_info_sql_stmt_rollback:
        return StatementType::Rollback;
    case isc_info_sql_stmt_set_generator:
        return StatementType::SetGenerator;
    case isc_info_sql_stmt_savepoint:
        return StatementType::SavePoint;
    default:
        return StatementType::Other;
    }
}

ColumnType columnType(const XSQLVAR& v)
{
    // The low bit of sqltype flags a nullable column and is masked off. SHORT, LONG and INT64 with
    // a non-zero scale are Numeric, so an INT64 of scale -2 is Numeric. A blob of subtype 1 is
    // text.
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING:
        return ColumnType::Text;
    case SQL_SHORT:
    case SQL_LONG:
        return v.sqlscale ? ColumnType::Numeric : ColumnType::Integer;
    case SQL_INT64:
        return v.sqlscale ? ColumnType::Numeric : ColumnType::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ColumnType::Float;
    case SQL_TYPE_DATE:
        return ColumnType::Date;
    case SQL_TYPE_TIME:
        return ColumnType::Time;
    case SQL_TIMESTAMP:
        return ColumnType::Timestamp;
    case SQL_BLOB:
        return v.sqlsubtype == 1 ? ColumnType::TextBlob : ColumnType::BinaryBlob;
    case SQL_BOOLEAN:
        return ColumnType::Boolean;
    default:
        return ColumnType::Other;
    }
}

template <typename T> QByteArray bytesOf(T value)
{
    // The value's raw bytes in host byte order.
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

ISC_TIME iscTime(const QTime& t)
{
    // Milliseconds times ten: 00:00:01.500 is 1500 ms and becomes 15000.
    return static_cast<ISC_TIME>(t.msecsSinceStartOfDay()) * 10;
}

double scaled(qint64 raw, int scale)
{
    // Applies a decimal scale: raw 12345 with scale -2 gives 123.45.
    return static_cast<double>(raw) * std::pow(10.0, scale);
}

short copyName(char* to, const char* from)
{
    // The descriptor's names hold 31 bytes, as the handle calls give them.
    const size_t n = from ? std::min<size_t>(std::strlen(from), 31) : 0;
    if (n)
        std::memcpy(to, from, n);
    to[n] = '\0';
    return static_cast<short>(n);
}

// Fills the descriptors from the engine's metadata as the handle calls' describe does: a text's character
// set in sqlsubtype, a blob's in sqlscale.
void describe(XSQLDA* da, Firebird::IMessageMetadata* meta, detail::ApiStatus& status)
{
    const unsigned count = meta->getCount(&status);
    status.check();
    // sqld records the full count, but only the first sqln variables are filled.
    da->sqld = static_cast<ISC_SHORT>(count);
    for (unsigned i = 0; i < count && i < unsigned(da->sqln); ++i) {
        XSQLVAR& v = da->sqlvar[i];
        const unsigned type = meta->getType(&status, i);
        // The engine's nullable flag becomes the low bit of sqltype, as the XSQLDA encodes it.
        v.sqltype = static_cast<ISC_SHORT>(type | (meta->isNullable(&status, i) ? 1 : 0));
        v.sqlsubtype = static_cast<ISC_SHORT>(meta->getSubType(&status, i));
        v.sqllen = static_cast<ISC_SHORT>(meta->getLength(&status, i));
        v.sqlscale = static_cast<ISC_SHORT>(meta->getScale(&status, i));
        switch (type & ~1u) {
        case SQL_TEXT:
        case SQL_VARYING:
            v.sqlsubtype = static_cast<ISC_SHORT>(meta->getCharSet(&status, i));
            break;
        case SQL_BLOB:
            v.sqlscale = static_cast<ISC_SHORT>(meta->getCharSet(&status, i));
            break;
        default:
            break;
        }
        v.sqlname_length = copyName(v.sqlname, meta->getField(&status, i));
        v.relname_length = copyName(v.relname, meta->getRelation(&status, i));
        v.ownname_length = copyName(v.ownname, meta->getOwner(&status, i));
        v.aliasname_length = copyName(v.aliasname, meta->getAlias(&status, i));
        // The status is checked once per variable, after all of that variable's calls.
        status.check();
    }
}

// Whether a COMMIT or ROLLBACK keeps its transaction: a RETAIN word, not one inside a comment or a string.
bool retains(const QString& sql)
{
    sql::Lexer lexer(sql);
    // Any RETAIN word among the significant tokens counts, wherever it stands.
    for (sql::Token t = lexer.nextSignificant(); t.kind != sql::TokenKind::End; t = lexer.nextSignificant())
        if (lexer.isWord(t, QLatin1StringView("RETAIN")))
            return true;
    return false;
}

} // namespace

Statement::Statement(Attachment& db, Transaction& tr)
    : m_db(&db), m_dbLifetime(db.lifetime()), m_tr(&tr), m_status(std::make_unique<detail::ApiStatus>())
{
}

Statement::~Statement()
{
    freeHandle();
}

Attachment* Statement::liveDb() const
{
    // Null once the attachment is destroyed; callers that need the attachment use attachment(),
    // which throws instead.
    return m_dbLifetime.expired() ? nullptr : m_db;
}

Attachment& Statement::attachment() const
{
    Attachment* db = liveDb();
    if (!db)
        throw Error(QStringLiteral("La connexion de cette requête n'existe plus"));
    return *db;
}

void Statement::closeCursor()
{
    if (!m_cursor)
        return;
    // A close releases the cursor when it succeeds; one of a connection gone is only released.
    if (isPrepared() && liveDb()->isConnected()) {
        m_cursor->close(&*m_status);
        if (m_status->failed())
            m_cursor->release();
    } else {
        m_cursor->release();
    }
    m_cursor = nullptr;
    // The transaction is told, so it stops tracking this cursor.
    m_tr->cursorClosed(this);
}

void Statement::loseCursor()
{
    closeCursor();
    // A cursor that was open is remembered as lost, so the next fetch raises the engine's
    // cursor-not-open error instead of reporting the end of the rows.
    m_cursorLost = m_cursorOpen;
    m_hasRow = false;
}

void Statement::freeHandle()
{
    closeCursor();
    if (m_api) {
        const Attachment* db = liveDb();
        bool freed = false;
        // The handle is freed through the engine only when it belongs to the current connection of
        // a live attachment. A handle from an earlier connection, or one whose free failed, is
        // only released.
        if (db && m_generation == db->generation() && db->isConnected()) {
            m_api->free(&*m_status);
            freed = !m_status->failed();
        }
        if (!freed)
            m_api->release();
        m_api = nullptr;
    }
    if (m_inMeta)
        m_inMeta->release();
    if (m_outMeta)
        m_outMeta->release();
    m_inMeta = nullptr;
    m_outMeta = nullptr;
    // Clearing the flags and the type leaves the statement as if it had never been prepared.
    m_cursorOpen = false;
    m_cursorLost = false;
    m_procedureRowPending = false;
    m_hasRow = false;
    m_type = StatementType::Unknown;
}

void Statement::setSql(const QString& sql)
{
    // Changing the text drops the handle, the bound values, the columns and both descriptors, so
    // the next use prepares again.
    freeHandle();
    m_sql = sql;
    m_values.clear();
    m_columns.clear();
    m_in.reset();
    m_out.reset();
}

void Statement::setTransaction(Transaction& tr)
{
    // The open cursor belongs to the old transaction, so it is closed before the switch.
    close();
    m_tr = &tr;
}

bool Statement::isPrepared() const
{
    const Attachment* db = liveDb();
    // A reconnect changes the attachment's generation, so a handle from an earlier connection
    // counts as unprepared and is prepared again on next use.
    return m_api && db && m_generation == db->generation();
}

void Statement::ensurePrepared()
{
    if (!isPrepared())
        prepare();
}

void Statement::prepare()
{
    // Any earlier handle, cursor and metadata are freed first.
    freeHandle();
    Attachment& db = attachment();
    if (!db.isConnected())
        throw Error(QStringLiteral("La base de données n'est pas connectée"));
    const NamedSql named = parseNamedParameters(m_sql);
    // Encoding comes before any engine call, so a character outside Windows-1252 throws without
    // starting the transaction.
    const QByteArray text = toDatabaseText(named.sql);
    // The engine prepares within a transaction, which is started here if needed.
    m_tr->ensureStarted();

    detail::ApiStatus& status = *m_status;
    Firebird::IStatement* api =
        db.api()->prepare(&status, m_tr->api(), 0, text.constData(), static_cast<unsigned>(db.dialect()),
                          Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    status.check();
    // The handle and its generation are stored only once the engine has prepared the text.
    m_api = api;
    m_generation = db.generation();

    m_outMeta = m_api->getOutputMetadata(&status);
    status.check();
    // The output descriptor is sized from the engine's count, then filled and given its message
    // buffer.
    m_out = std::make_unique<Sqlda>(static_cast<int>(m_outMeta->getCount(&status)));
    describe(m_out->da, m_outMeta, status);
    describeOutputs();

    m_inMeta = m_api->getInputMetadata(&status);
    status.check();
    m_in = std::make_unique<Sqlda>(static_cast<int>(m_inMeta->getCount(&status)));
    describe(m_in->da, m_inMeta, status);
    // The statement's own parameter list wins over our count when a text reuses a name.
    m_paramSlots = named.names;
    // Slots missing from the parsed names are padded with empty names, which setParam by name
    // never matches.
    while (m_paramSlots.size() < m_in->da->sqld)
        m_paramSlots << QString();
    m_values.resize(m_in->da->sqld);
    m_in->described.clear();
    // The engine's types are kept without the null bit, because bindInputs overwrites each
    // descriptor's sqltype with the bound value's type.
    for (int i = 0; i < m_in->da->sqld; ++i)
        m_in->described.push_back(static_cast<ISC_SHORT>(m_in->da->sqlvar[i].sqltype & ~1));

    const unsigned type = m_api->getType(&status);
    status.check();
    m_type = typeFromInfo(static_cast<int>(type));
}

void Statement::describeOutputs()
{
    XSQLDA* da = m_out->da;
    detail::ApiStatus& status = *m_status;
    m_columns.clear();
    m_columns.reserve(da->sqld);
    for (int i = 0; i < da->sqld; ++i) {
        const XSQLVAR& v = da->sqlvar[i];
        Column c;
        // The alias wins, and the field name is used when there is none; both are read as Latin-1.
        c.name = QString::fromLatin1(v.aliasname, v.aliasname_length);
        if (c.name.isEmpty())
            c.name = QString::fromLatin1(v.sqlname, v.sqlname_length);
        c.relation = QString::fromLatin1(v.relname, v.relname_length);
        c.type = columnType(v);
        c.sqlType = v.sqltype & ~1;
        c.subType = v.sqlsubtype;
        c.scale = v.sqlscale;
        c.length = v.sqllen;
        c.nullable = v.sqltype & 1;
        m_columns.push_back(c);
    }
    const unsigned length = m_outMeta->getMessageLength(&status);
    status.check();
    // One unit more than the length divided by the unit size covers a partial last unit: with a
    // 16-byte max_align_t, a 20-byte message takes 2 units, that is 32 bytes.
    m_out->message.assign(length / sizeof(std::max_align_t) + 1, std::max_align_t{});
    char* const base = reinterpret_cast<char*>(m_out->message.data());
    for (int i = 0; i < da->sqld; ++i) {
        // Each variable points into the message at the engine's offsets, so every fetch that
        // writes the message refreshes all columns at once.
        da->sqlvar[i].sqldata = base + m_outMeta->getOffset(&status, static_cast<unsigned>(i));
        da->sqlvar[i].sqlind = reinterpret_cast<ISC_SHORT*>(base + m_outMeta->getNullOffset(&status, i));
        da->sqlvar[i].sqltype |= 1; // the message always carries the null indicator
    }
    status.check();
}

StatementType Statement::type()
{
    // Prepares on demand, so the type can be asked for before execute.
    ensurePrepared();
    return m_type;
}

QByteArray Statement::info(char item, int size)
{
    QByteArray result(size, '\0');
    // A single-item request whose reply is written into a buffer of 'size' bytes.
    m_api->getInfo(&*m_status, 1, reinterpret_cast<const unsigned char*>(&item), static_cast<unsigned>(size),
                   reinterpret_cast<unsigned char*>(result.data()));
    m_status->check();
    return result;
}

QString Statement::plan()
{
    ensurePrepared();
    QByteArray result = info(isc_info_sql_get_plan, 32000);
    // The reply is the item tag, a two-byte little-endian length, then the plan text; any other
    // first byte means there is no plan.
    if (result.isEmpty() || result[0] != isc_info_sql_get_plan)
        return QString();
    const short len = static_cast<short>(isc_vax_integer(result.constData() + 1, 2));
    return detail::engineText(result.constData() + 3, len).trimmed();
}

QStringList Statement::paramNames()
{
    ensurePrepared();
    QStringList names;
    // Each named slot appears once, in order of first use, and positional ? slots add nothing:
    // slots ID, "", ID, NAME give ID, NAME.
    for (const QString& n : m_paramSlots)
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    return names;
}

int Statement::paramCount()
{
    ensurePrepared();
    // The count is the engine's, one per ?, so a name used twice counts twice.
    return static_cast<int>(m_values.size());
}

void Statement::setParam(const QString& name, const QVariant& value)
{
    ensurePrepared();
    // A leading colon is dropped and the name is upper-cased, so ":id", "id" and "ID" all match
    // the slot ID.
    const QString key = name.startsWith(QLatin1Char(':')) ? name.mid(1).toUpper() : name.toUpper();
    bool found = false;
    // Every slot with the name is set, so a name used twice in the text needs one call.
    for (int i = 0; i < m_paramSlots.size(); ++i) {
        if (m_paramSlots[i] == key) {
            m_values[i] = value;
            found = true;
        }
    }
    if (!found)
        throw Error(QStringLiteral("Paramètre inconnu : %1").arg(name));
}

void Statement::setParam(int index, const QVariant& value)
{
    ensurePrepared();
    // The index is 0-based; the error shows it 1-based.
    if (index < 0 || index >= static_cast<int>(m_values.size()))
        throw Error(QStringLiteral("Paramètre inconnu : %1").arg(index + 1));
    m_values[index] = value;
}

void Statement::clearParams()
{
    // Keeps the slot count, with every parameter NULL for the next execute.
    for (QVariant& v : m_values)
        v = QVariant();
}

// Turns each value into bytes and a descriptor type, then builds the input message. The engine's
// metadata builder is given the bound types, so the engine converts each one to the parameter's
// own type. Each value is then copied to its offset in the buffer that input owns.
void Statement::bindInputs(Input& input)
{
    XSQLDA* da = m_in->da;
    // Both vectors are sized before the loop, so the sqlind and sqldata pointers taken into them
    // stay valid.
    m_in->inputs.assign(da->sqld, QByteArray());
    m_in->indicators.assign(da->sqld, 0);
    for (int i = 0; i < da->sqld; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        const QVariant& value = m_values[i];
        QByteArray& data = m_in->inputs[i];
        v.sqlind = &m_in->indicators[i];
        const int described = m_in->described[i];
        // An invalid or null variant binds NULL: indicator -1, the described type, and an 8-byte
        // zero placeholder.
        if (!value.isValid() || value.isNull()) {
            m_in->indicators[i] = -1;
            data = QByteArray(8, '\0');
            v.sqltype = static_cast<ISC_SHORT>(described | 1);
            v.sqldata = data.data();
            continue;
        }
        // A blob parameter takes any value. Bytes are stored as given and anything else as
        // Windows-1252 text, in a new blob whose id is bound.
        if (described == SQL_BLOB) {
            const QByteArray bytes =
                value.typeId() == QMetaType::QByteArray ? value.toByteArray() : toDatabaseText(value.toString());
            data = bytesOf(writeBlob(attachment(), *m_tr, bytes));
            v.sqltype = SQL_BLOB | 1;
            v.sqldata = data.data();
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
            // Every integer type is sent as a 64-bit integer of scale 0.
            data = bytesOf<ISC_INT64>(value.toLongLong());
            v.sqltype = SQL_INT64 | 1;
            v.sqlscale = 0;
            v.sqllen = sizeof(ISC_INT64);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            data = bytesOf<double>(value.toDouble());
            v.sqltype = SQL_DOUBLE | 1;
            v.sqlscale = 0;
            v.sqllen = sizeof(double);
            break;
        case QMetaType::Bool:
            // A bool becomes a BOOLEAN only where the engine described one; anywhere else it is
            // bound as the integer 1 or 0.
            if (described == SQL_BOOLEAN) {
                data = bytesOf<FB_BOOLEAN>(value.toBool() ? FB_TRUE : FB_FALSE);
                v.sqltype = SQL_BOOLEAN | 1;
                v.sqllen = sizeof(FB_BOOLEAN);
            } else {
                data = bytesOf<ISC_INT64>(value.toBool() ? 1 : 0);
                v.sqltype = SQL_INT64 | 1;
                v.sqlscale = 0;
                v.sqllen = sizeof(ISC_INT64);
            }
            break;
        case QMetaType::QDate:
            // A QDate of Julian day 2400011 becomes ISC date 10.
            data = bytesOf<ISC_DATE>(static_cast<ISC_DATE>(value.toDate().toJulianDay() - kJulianOfIscEpoch));
            v.sqltype = SQL_TYPE_DATE | 1;
            v.sqllen = sizeof(ISC_DATE);
            break;
        case QMetaType::QTime:
            data = bytesOf<ISC_TIME>(iscTime(value.toTime()));
            v.sqltype = SQL_TYPE_TIME | 1;
            v.sqllen = sizeof(ISC_TIME);
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = static_cast<ISC_DATE>(dt.date().toJulianDay() - kJulianOfIscEpoch);
            ts.timestamp_time = iscTime(dt.time());
            data = bytesOf(ts);
            v.sqltype = SQL_TIMESTAMP | 1;
            v.sqllen = sizeof(ISC_TIMESTAMP);
            break;
        }
        case QMetaType::QByteArray:
            // Bytes are bound as fixed-length text, as given and without encoding.
            data = value.toByteArray();
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<ISC_SHORT>(data.size());
            break;
        default: {
            // Text, and anything else as its text: the engine converts it to the parameter's type.
            data = toDatabaseText(value.toString());
            // sqllen is a signed 16-bit field, so longer text is refused.
            if (data.size() > 32767)
                throw Error(QStringLiteral("Texte trop long pour un paramètre (%1 octets)").arg(data.size()));
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<ISC_SHORT>(data.size());
            break;
        }
        }
        if (data.isEmpty()) {
            data = QByteArray(1, '\0'); // an empty text still needs a valid pointer
            v.sqllen = 0;
        }
        v.sqldata = data.data();
    }
    // With no parameters no message is built, and input keeps null metadata and an empty buffer.
    if (da->sqld == 0)
        return;

    // The message the engine reads: each bound variable's type as the descriptors give it, in the layout the
    // engine computes. A NULL keeps the type the engine described.
    detail::ApiStatus& status = *m_status;
    Firebird::IMetadataBuilder* builder = m_inMeta->getBuilder(&status);
    status.check();
    // The guard releases the builder on every path, including a throw from a check.
    const std::unique_ptr<Firebird::IMetadataBuilder, void (*)(Firebird::IMetadataBuilder*)> builderGuard(
        builder, [](Firebird::IMetadataBuilder* b) { b->release(); });
    // Each call clears the status first: every one is checked.
    const auto set = [&status](auto call) {
        call();
        status.check();
    };
    for (int i = 0; i < da->sqld; ++i) {
        // NULLs and blobs keep the engine's described type in the builder; only their indicator
        // and, for a blob, its id are written.
        if (m_in->indicators[i] < 0)
            continue;
        const XSQLVAR& v = da->sqlvar[i];
        const unsigned index = static_cast<unsigned>(i);
        const unsigned type = static_cast<unsigned>(v.sqltype & ~1);
        if (type == SQL_BLOB)
            continue;
        set([&] { builder->setType(&status, index, type | 1); });
        set([&] { builder->setLength(&status, index, static_cast<unsigned>(v.sqllen)); });
        // Text takes its character set from sqlsubtype, where describe stores it, and subtype 0.
        // Other types get character set 0 and keep their subtype and scale.
        if (type == SQL_TEXT || type == SQL_VARYING) {
            set([&] { builder->setCharSet(&status, index, static_cast<unsigned>(v.sqlsubtype)); });
            set([&] { builder->setSubType(&status, index, 0); });
        } else {
            set([&] { builder->setCharSet(&status, index, 0); });
            set([&] { builder->setSubType(&status, index, v.sqlsubtype); });
            set([&] { builder->setScale(&status, index, v.sqlscale); });
        }
    }
    // The built metadata belongs to input and is released with it.
    input.meta = builder->getMetadata(&status);
    status.check();

    const unsigned length = input.meta->getMessageLength(&status);
    status.check();
    // Sized the same way as the output message.
    input.buffer.assign(length / sizeof(std::max_align_t) + 1, std::max_align_t{});
    unsigned char* const base = input.data();
    for (int i = 0; i < da->sqld; ++i) {
        const unsigned index = static_cast<unsigned>(i);
        const unsigned offset = input.meta->getOffset(&status, index);
        const unsigned nullOffset = input.meta->getNullOffset(&status, index);
        status.check();
        const ISC_SHORT indicator = m_in->indicators[i];
        // The indicator is written for every variable; a NULL's value bytes stay zero.
        std::memcpy(base + nullOffset, &indicator, sizeof indicator);
        if (indicator < 0)
            continue;
        const XSQLVAR& v = da->sqlvar[i];
        // A blob copies its ISC_QUAD id. Other types copy sqllen bytes, so an empty text copies
        // none.
        const qsizetype size = (v.sqltype & ~1) == SQL_BLOB ? qsizetype(sizeof(ISC_QUAD)) : qsizetype(v.sqllen);
        std::memcpy(base + offset, v.sqldata, static_cast<size_t>(size));
    }
}

void Statement::execute()
{
    ensurePrepared();
    // Any earlier cursor or pending row is dropped before running again.
    close();
    m_tr->ensureStarted();
    Input input;
    // input lives until execute returns, so the message stays valid while the engine reads it.
    bindInputs(input);
    detail::ApiStatus& status = *m_status;
    Firebird::ITransaction* tr = m_tr->api();
    // A procedure with outputs writes its one row into the message now, and fetch hands it out
    // once.
    if (m_type == StatementType::ExecProcedure && m_out->da->sqld > 0) {
        m_api->execute(&status, tr, input.meta, input.data(), m_outMeta, m_out->message.data());
        status.check();
        m_procedureRowPending = true;
        return;
    }
    if (m_type == StatementType::Select || m_type == StatementType::SelectForUpdate) {
        // The cursor is registered with the transaction, which can then close it when the
        // transaction ends.
        m_cursor = m_api->openCursor(&status, tr, input.meta, input.data(), m_outMeta, 0);
        status.check();
        m_tr->cursorOpened(this);
        m_cursorOpen = true;
        return;
    }
    // A plain COMMIT or ROLLBACK ends the transaction, so its cursors are closed first; with
    // RETAIN they stay open.
    if ((m_type == StatementType::Commit || m_type == StatementType::Rollback) && !retains(m_sql))
        m_tr->closeCursors();
    Firebird::ITransaction* after = m_api->execute(&status, tr, input.meta, input.data(), nullptr, nullptr);
    status.check();
    // A null transaction back means the statement ended it, and the Transaction is told so.
    if (!after)
        m_tr->endedByStatement();
    else if (after != tr)
        after->release(); // a second transaction is not ours to keep, as with the handle calls
    // Every COMMIT statement is passed to countCommit, with or without RETAIN.
    if (m_type == StatementType::Commit)
        Transaction::countCommit();
}

bool Statement::fetch()
{
    // A procedure's row is returned once, without a cursor.
    if (m_procedureRowPending) {
        m_procedureRowPending = false;
        m_hasRow = true;
        return true;
    }
    if (!m_cursorOpen) {
        m_hasRow = false;
        return false;
    }
    attachment(); // a cursor of a connection gone is not read
    if (m_cursorLost) {
        // As the engine says of a cursor whose transaction ended.
        const ISC_STATUS notOpen[] = {isc_arg_gds, isc_sqlerr,          isc_arg_number, -504,
                                      isc_arg_gds, isc_dsql_cursor_err, isc_arg_gds,    isc_dsql_cursor_not_open,
                                      isc_arg_end};
        detail::raise(notOpen);
    }
    const int rc = m_cursor->fetchNext(&*m_status, m_out->message.data());
    // The end of data closes the cursor, so later fetches return false at once.
    if (rc == Firebird::IStatus::RESULT_NO_DATA) {
        close();
        return false;
    }
    m_status->check();
    m_hasRow = true;
    return true;
}

void Statement::close()
{
    closeCursor();
    m_cursorOpen = false;
    m_cursorLost = false;
    m_procedureRowPending = false;
    m_hasRow = false;
}

int Statement::columnCount() const
{
    return static_cast<int>(m_columns.size());
}

const std::vector<Column>& Statement::columns()
{
    ensurePrepared();
    return m_columns;
}

QVariant Statement::value(int column) const
{
    // Values can be read only after a fetch has returned true. The index is 0-based; its error
    // shows it 1-based.
    if (!m_hasRow)
        throw Error(QStringLiteral("Aucune ligne courante"));
    if (column < 0 || column >= columnCount())
        throw Error(QStringLiteral("Colonne inconnue : %1").arg(column + 1));
    return columnValue(column);
}

QVariant Statement::value(const QString& column) const
{
    // The first column whose name matches, ignoring case, wins.
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return value(i);
    throw Error(QStringLiteral("Colonne inconnue : %1").arg(column));
}

QByteArrayView Statement::textBytes(int column) const
{
    // The view points into the output message and changes with the next fetch. NULL, a non-text
    // column or no current row gives an empty view.
    if (!m_hasRow || column < 0 || column >= columnCount())
        return {};
    const XSQLVAR& v = m_out->da->sqlvar[column];
    if (*v.sqlind < 0)
        return {};
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        short len;
        // A VARYING starts with its two-byte length.
        std::memcpy(&len, v.sqldata, sizeof len);
        return QByteArrayView(v.sqldata + 2, len);
    }
    case SQL_TEXT:
        // A CHAR gives all sqllen bytes.
        return QByteArrayView(v.sqldata, v.sqllen);
    default:
        return {};
    }
}

qint64 Statement::integer(int column, bool* null) const
{
    // *null stays true in every case that returns 0 without a value: no row, a bad index, NULL, a
    // scaled number or a non-integer type. A NUMERIC of scale -2 gives 0 with *null true.
    if (null)
        *null = true;
    if (!m_hasRow || column < 0 || column >= columnCount())
        return 0;
    const XSQLVAR& v = m_out->da->sqlvar[column];
    if (*v.sqlind < 0 || v.sqlscale != 0)
        return 0;
    qint64 result = 0;
    switch (v.sqltype & ~1) {
    case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, v.sqldata, sizeof x);
        result = x;
        break;
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, v.sqldata, sizeof x);
        result = x;
        break;
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, v.sqldata, sizeof x);
        result = x;
        break;
    }
    default:
        return 0;
    }
    if (null)
        *null = false;
    return result;
}

// Reads one field of the message by its type. Text is decoded from Windows-1252, scaled integers
// become doubles, and a blob is read in full through its id.
QVariant Statement::columnValue(int column) const
{
    const XSQLVAR& v = m_out->da->sqlvar[column];
    if (*v.sqlind < 0)
        return QVariant();
    const char* p = v.sqldata;
    switch (v.sqltype & ~1) {
    case SQL_VARYING: {
        short len;
        std::memcpy(&len, p, sizeof len);
        return cp1252::decode(p + 2, len);
    }
    case SQL_TEXT:
        // A CHAR decodes its whole declared length.
        return cp1252::decode(p, v.sqllen);
    case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, p, sizeof x);
        // Unscaled SHORT and LONG become int; an unscaled INT64 becomes qint64.
        return v.sqlscale ? QVariant(scaled(x, v.sqlscale)) : QVariant(int(x));
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, p, sizeof x);
        return v.sqlscale ? QVariant(scaled(x, v.sqlscale)) : QVariant(int(x));
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, p, sizeof x);
        return v.sqlscale ? QVariant(scaled(x, v.sqlscale)) : QVariant(qint64(x));
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, sizeof x);
        return double(x);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, p, sizeof d);
        return QDate::fromJulianDay(d + kJulianOfIscEpoch);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, p, sizeof t);
        // Tenths of a millisecond back to milliseconds: 15000 gives 1500 ms.
        return QTime::fromMSecsSinceStartOfDay(static_cast<int>(t / 10));
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return QDateTime(QDate::fromJulianDay(ts.timestamp_date + kJulianOfIscEpoch),
                         QTime::fromMSecsSinceStartOfDay(static_cast<int>(ts.timestamp_time / 10)));
    }
    case SQL_BOOLEAN:
        return *reinterpret_cast<const FB_BOOLEAN*>(p) != FB_FALSE;
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        const QByteArray bytes = readBlob(attachment(), *m_tr, id);
        // A subtype-1 blob is text; any other comes back as bytes.
        if (v.sqlsubtype == 1)
            return cp1252::decode(bytes);
        return bytes;
    }
    default:
        // Unhandled types read as an invalid QVariant, like NULL.
        return QVariant();
    }
}

// Reads the remaining rows of a statement already executed; it does not execute. The columns are
// taken from the prepared description.
Dataset Statement::fetchAll()
{
    Dataset data;
    data.setColumns(m_columns);
    const int n = columnCount();
    while (fetch()) {
        for (int i = 0; i < n; ++i)
            data.pushValue(columnValue(i));
        data.endRow();
    }
    return data;
}

Dataset Statement::open()
{
    // The last fetch reaches the end of data, which closes the cursor.
    execute();
    return fetchAll();
}

int Statement::rowsAffected()
{
    ensurePrepared();
    const QByteArray result = info(isc_info_sql_records, 64);
    if (result.isEmpty() || result[0] != isc_info_sql_records)
        return 0;
    int count = 0;
    // The reply is the item tag, a two-byte length, then sub-items until isc_info_end: each is a
    // tag, a two-byte length and a value. p starts past the outer header.
    const char* p = result.constData() + 3;
    while (*p != isc_info_end) {
        const char item = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const int value = isc_vax_integer(p, len);
        p += len;
        // Only the count for the statement's own kind is added, so an UPDATE of 5 rows gives 5.
        // For a procedure or Other, every count is summed.
        if ((m_type == StatementType::Insert && item == isc_info_req_insert_count) ||
            (m_type == StatementType::Update && item == isc_info_req_update_count) ||
            (m_type == StatementType::Delete && item == isc_info_req_delete_count) ||
            (m_type == StatementType::ExecProcedure || m_type == StatementType::Other))
            count += value;
    }
    return count;
}

} // namespace fb
