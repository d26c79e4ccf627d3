#include "app/core/FilmList.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/Cp1252.h"
#include "common/text/FoldTable.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>

namespace filmlist {

namespace {

constexpr qsizetype CvrAsciiMax = 255;
constexpr char Blank = ' ';

} // namespace

qsizetype keyLength(QByteArrayView stored)
{
    const qsizetype max = std::min(stored.size(), CvrAsciiMax);
    qsizetype n = 0;
    while (n < max && stored[n] != '\0')
        ++n;
    return n;
}

unsigned char keyByte(char stored)
{
    return kad_key_byte(static_cast<unsigned char>(stored));
}

const unsigned char* keyBytes()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> bytes{};
        for (int b = 0; b < 256; ++b)
            bytes[std::size_t(b)] = kad_key_byte(static_cast<unsigned char>(b));
        return bytes;
    }();
    return table.data();
}

QByteArray titleKey(QByteArrayView stored)
{
    const qsizetype n = keyLength(stored);
    QByteArray key(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        key[i] = char(keyByte(stored[i]));
    return key;
}

int compareTitleKeys(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : Blank);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : Blank);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

namespace {

// Each character's Windows-1252 byte, 0xFFFF for the characters that have none.
const quint16* byteOfUnit()
{
    static const std::unique_ptr<quint16[]> table = [] {
        auto bytes = std::make_unique<quint16[]>(0x10000);
        std::fill(bytes.get(), bytes.get() + 0x10000, quint16(0xFFFF));
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            bytes[cp1252::decode(&byte, 1).at(0).unicode()] = quint16(b);
        }
        return bytes;
    }();
    return table.get();
}

} // namespace

qsizetype textKeyInto(QStringView text, char* out)
{
    const quint16* bytes = byteOfUnit();
    const qsizetype max = std::min(text.size(), CvrAsciiMax);
    bool encodable = true;
    for (qsizetype i = 0; i < max && encodable; ++i)
        encodable = bytes[text[i].unicode()] != 0xFFFF;
    qsizetype n = 0;
    for (; n < max; ++n) {
        const char16_t unit = text[n].unicode();
        const char stored = encodable ? char(bytes[unit]) : (unit < 0x100 ? char(unit) : '?');
        if (stored == '\0')
            break;
        out[n] = char(keyByte(stored));
    }
    return n;
}

QByteArray textKey(QStringView text)
{
    char key[CvrAsciiMax];
    return QByteArray(key, textKeyInto(text, key));
}

} // namespace filmlist

namespace {

// The list's fields, as the view names them.
enum Field { NumFilm, Titre, Realisateur, Annee, Libelle, Pays, Compositeur, Data, FieldCount };

// A film's place in the order, compact so that sorting 500,000 of them stays in cache: the key's first eight bytes
// (blank-padded, big-endian, so that comparing them as numbers compares the bytes), then the rest of the key in
// the shared buffer.
struct Place {
    quint64 head = 0;
    quint32 offset = 0; // of the key's bytes after the eighth
    quint16 rest = 0;
    bool noYear = true;
    int year = 0;
    int number = 0;
};

constexpr int HeadBytes = 8;

// The server's ORDER BY LOWER(CVRASCII(TITRE)), ANNEE: NULL years first, as Firebird orders them ascending; the
// film number settles what the server leaves to chance.
struct PlaceOrder {
    const std::string* keys;
    bool operator()(const Place& a, const Place& b) const
    {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.rest || b.rest) {
            const int tail = filmlist::compareTitleKeys(QByteArrayView(keys->data() + a.offset, a.rest),
                                                        QByteArrayView(keys->data() + b.offset, b.rest));
            if (tail != 0)
                return tail < 0;
        }
        if (a.noYear != b.noYear)
            return a.noYear;
        if (a.year != b.year)
            return a.year < b.year;
        return a.number < b.number;
    }
};

// Which of a film's credits the view shows: the lowest position, NULL positions last, then the lowest person number.
struct CreditRank {
    bool found = false;
    bool noOrder = true;
    int order = 0;
    int person = 0;
};

bool comesBefore(bool noOrder, int order, int person, const CreditRank& other)
{
    if (!other.found)
        return true;
    if (noOrder != other.noOrder)
        return !noOrder;
    if (!noOrder && order != other.order)
        return order < other.order;
    return person < other.person;
}

// Where each film of the list sits in its order, by film number: a plain table when the numbers are dense, as the
// generator makes them, else a hash.
class Positions {
public:
    explicit Positions(const std::vector<QVariant>& numbers)
    {
        int highest = 0;
        for (const QVariant& n : numbers)
            highest = std::max(highest, n.toInt());
        const bool dense = std::size_t(highest) <= 4 * numbers.size() + 1024;
        if (dense)
            m_dense.assign(std::size_t(highest) + 1, -1);
        else
            m_sparse.reserve(numbers.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const int n = numbers[i].toInt();
            if (n < 0)
                continue;
            if (dense)
                m_dense[std::size_t(n)] = int(i);
            else
                m_sparse.emplace(n, int(i));
        }
    }
    // -1 for a film not in the list.
    int of(int number) const
    {
        if (!m_dense.empty())
            return number >= 0 && std::size_t(number) < m_dense.size() ? m_dense[std::size_t(number)] : -1;
        const auto found = m_sparse.find(number);
        return found == m_sparse.end() ? -1 : found->second;
    }

private:
    std::vector<int> m_dense;
    std::unordered_map<int, int> m_sparse;
};

// The directors and composers of the films at their places in the list's order: values[2 * place + kind].
// The names of this many people at most are kept for their next films: a collection's directors and composers,
// not its every person.
constexpr std::size_t KeptNames = 65536;

struct CreditTable {
    std::vector<CreditRank> ranks[2];
    std::vector<QVariant> values;

    void reset(std::size_t films)
    {
        for (std::vector<CreditRank>& r : ranks)
            r.assign(films, CreditRank());
        values.assign(2 * films, QVariant());
    }
    // One credit row of the current fetch, kept when it comes before what its film has. A person's name is decoded
    // once for all their films.
    void take(const fb::Statement& st, int kind, int place, std::unordered_map<int, QVariant>& names)
    {
        if (place < 0)
            return;
        bool noOrder = true;
        const int order = int(st.integer(1, &noOrder));
        const int person = int(st.integer(2));
        CreditRank& rank = ranks[kind][std::size_t(place)];
        if (!comesBefore(noOrder, order, person, rank))
            return;
        rank = {true, noOrder, order, person};
        QVariant& value = values[2 * std::size_t(place) + std::size_t(kind)];
        const auto known = names.find(person);
        if (known != names.end()) {
            value = known->second;
            return;
        }
        value = st.value(3);
        if (names.size() < KeptNames)
            names.emplace(person, value);
    }
};

// The values of a column that come back row after row (a country, a genre), made once and shared: the last few seen,
// by their stored bytes.
class RepeatedTexts {
public:
    QVariant value(const fb::Statement& st, int column)
    {
        const QByteArrayView bytes = st.textBytes(column);
        if (bytes.isEmpty())
            return st.value(column);
        for (Seen& seen : m_seen)
            if (seen.bytes == bytes)
                return seen.value;
        Seen& slot = m_seen[m_next++ % std::size(m_seen)];
        slot.bytes = bytes.toByteArray();
        slot.value = st.value(column);
        return slot.value;
    }

private:
    struct Seen {
        QByteArray bytes;
        QVariant value;
    };
    Seen m_seen[8];
    std::size_t m_next = 0;
};

} // namespace

struct TFilmListLoader::State {
    State(fb::Attachment& db, fb::Transaction& tr) : films(db, tr), credits(db, tr) {}

    // Each step after the reading ones is a slice of its own when the load goes between events.
    enum class Phase { Films, Merging, Ordering, Handing, Credits, Filling };
    Phase phase = Phase::Films;
    fb::Statement films;
    fb::Statement credits;
    int creditKind = 0; // 0 the directors, 1 the composers
    // What the running cursor and phase began on.
    Cursor cursor;
    unsigned commits = 0;

    QElapsedTimer progressShown;
    std::vector<fb::Column> columns;
    std::vector<TMemoryTable::Row> rows;
    std::string keys;
    std::vector<Place> places;
    std::vector<int> order;        // row indices, sorted slice by slice into runs
    std::vector<std::size_t> runs; // where each sorted run of `order` begins
    std::vector<QVariant> numbers; // the films handed over, in their order
    std::unique_ptr<Positions> positions;
    CreditTable credited;
    std::unordered_map<int, QVariant> names; // of the people credited, by number
    RepeatedTexts genres, countries, kinds;

    void restartFilms(unsigned commitCount)
    {
        phase = Phase::Films;
        films.close();
        cursor.executed = false;
        rows.clear();
        numbers.clear();
        positions.reset();
        keys.clear();
        places.clear();
        order.clear();
        runs.clear();
        commits = commitCount;
    }
    void restartCredits(unsigned commitCount)
    {
        phase = Phase::Credits;
        credits.close();
        creditKind = 0;
        cursor.executed = false;
        credited.reset(numbers.size());
        names.clear();
        commits = commitCount;
    }
};

TFilmListLoader::TFilmListLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, QObject* parent)
    : TSlicedLoader(db, tr, table, FirstSliceRows, parent)
{
}

TFilmListLoader::~TFilmListLoader() = default;

void TFilmListLoader::begin()
{
    m_state = std::make_unique<State>(m_db, m_tr);
    m_state->films.setSql(QString::fromLatin1(filmlist::FilmsSql));
    m_state->commits = m_db.commitCount();
}

void TFilmListLoader::end()
{
    m_state.reset();
}

bool TFilmListLoader::hasState() const
{
    return m_state != nullptr;
}

void TFilmListLoader::readScreenCredits()
{
    State& s = *m_state;
    const int shown = m_table.rowCount();
    if (shown == 0)
        return;
    // The first rows shown, and those around the current one.
    std::vector<int> screen;
    const int current = std::max(m_table.currentRow(), 0);
    for (int row = 0; row < shown && row < ScreenRows; ++row)
        screen.push_back(row);
    for (int row = std::max(ScreenRows, current - ScreenRows / 2); row < shown && row < current + ScreenRows; ++row)
        screen.push_back(row);
    const int numberField = m_table.fieldIndex(QStringLiteral("NUMFILM"));
    QStringList numbers;
    std::unordered_map<int, int> place;
    for (const int row : screen) {
        const int number = m_table.value(row, numberField).toInt();
        numbers << QString::number(number);
        place.emplace(number, int(place.size()));
    }
    const QString inScreen =
        QStringLiteral(" where %1.NUMFILM in (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    CreditTable credits;
    credits.reset(place.size());
    for (int kind = 0; kind < 2; ++kind) {
        s.credits.setSql(QString::fromLatin1(kind == 0 ? filmlist::DirectorsSql : filmlist::ComposersSql) +
                         inScreen.arg(kind == 0 ? QLatin1Char('R') : QLatin1Char('M')));
        s.credits.execute();
        while (s.credits.fetch()) {
            const auto found = place.find(int(s.credits.integer(0)));
            credits.take(s.credits, kind, found == place.end() ? -1 : found->second, s.names);
        }
    }
    s.credits.close();
    const QString fields[2] = {QStringLiteral("REALISATEUR"), QStringLiteral("COMPOSITEUR")};
    for (const int row : screen) {
        const std::size_t at = std::size_t(place.at(m_table.value(row, numberField).toInt()));
        for (int kind = 0; kind < 2; ++kind)
            if (credits.ranks[kind][at].found)
                m_table.setValue(row, fields[kind], credits.values[2 * at + std::size_t(kind)]);
    }
}

bool TFilmListLoader::advance(bool sliced, bool first)
{
    State& s = *m_state;
    const Slice budget = slice(sliced, first);
    int read = 0;
    const auto sliceOver = [&] { return budget.over(read); };
    // Between two steps of their own, a load between events lets events through; the first slice goes on.
    const auto yieldBetweenSteps = [&] { return sliced && !first; };
    // A cursor gone starts its phase over.
    const auto cursorGone = [&] { return gone(s.cursor); };
    // Something this program committed since the phase began may be missing from what it read.
    const auto committedMeanwhile = [&] { return sliced && m_db.commitCount() != s.commits; };
    const auto execute = [&](fb::Statement& st) { TSlicedLoader::execute(st, s.cursor); };
    const PlaceOrder before{&s.keys};
    const auto less = [&](int a, int b) { return before(s.places[std::size_t(a)], s.places[std::size_t(b)]); };

    if (s.phase == State::Phase::Films) {
        if (cursorGone())
            s.restartFilms(m_db.commitCount());
        if (!s.cursor.executed) {
            execute(s.films);
            if (s.columns.empty()) {
                const std::vector<fb::Column>& c = s.films.columns();
                fb::Column credit;
                credit.type = fb::ColumnType::Text;
                credit.relation = QStringLiteral("GENS");
                s.columns = {c[0], c[1], credit, c[2], c[3], c[4], credit, c[5]};
                s.columns[Realisateur].name = QStringLiteral("REALISATEUR");
                s.columns[Compositeur].name = QStringLiteral("COMPOSITEUR");
            }
        }
        const std::size_t runStart = s.order.size();
        bool ended = false;
        while (!sliceOver()) {
            if (!s.films.fetch()) {
                ended = true;
                break;
            }
            ++read;
            TMemoryTable::Row row(FieldCount);
            row[NumFilm] = s.films.value(0);
            row[Titre] = s.films.value(1);
            row[Annee] = s.films.value(2);
            row[Libelle] = s.genres.value(s.films, 3);
            row[Pays] = s.countries.value(s.films, 4);
            row[Data] = s.kinds.value(s.films, 5);
            Place place;
            const QByteArrayView stored = s.films.textBytes(1);
            const qsizetype length = filmlist::keyLength(stored);
            for (qsizetype i = 0; i < HeadBytes; ++i)
                place.head = place.head << 8 | (i < length ? filmlist::keyByte(stored[i]) : ' ');
            if (length > HeadBytes) {
                place.offset = static_cast<quint32>(s.keys.size());
                place.rest = static_cast<quint16>(length - HeadBytes);
                for (qsizetype i = HeadBytes; i < length; ++i)
                    s.keys.push_back(char(filmlist::keyByte(stored[i])));
            }
            place.noYear = !row[Annee].isValid();
            place.year = row[Annee].toInt();
            place.number = row[NumFilm].toInt();
            s.order.push_back(int(s.rows.size()));
            s.places.push_back(place);
            s.rows.push_back(std::move(row));
        }
        addSortedRun(s.order, s.runs, runStart, less);
        if (!ended) {
            reportProgress(s.progressShown, int(s.rows.size()));
            return false;
        }
        s.phase = State::Phase::Merging;
        if (yieldBetweenSteps())
            return false;
    }

    if (s.phase == State::Phase::Merging) {
        mergeAllRuns(s.order, s.runs, less);
        s.phase = State::Phase::Ordering;
        if (yieldBetweenSteps())
            return false;
    }

    if (s.phase == State::Phase::Ordering) {
        permuteInPlace(s.rows, s.order);
        s.numbers.reserve(s.rows.size());
        for (const TMemoryTable::Row& row : s.rows)
            s.numbers.push_back(row[NumFilm]);
        std::string().swap(s.keys);
        std::vector<Place>().swap(s.places);
        std::vector<int>().swap(s.order);
        s.positions = std::make_unique<Positions>(s.numbers);
        s.phase = State::Phase::Handing;
        if (yieldBetweenSteps())
            return false;
    }

    if (s.phase == State::Phase::Handing) {
        if (committedMeanwhile()) {
            s.restartFilms(m_db.commitCount());
            return false;
        }
        m_table.adopt(s.columns, std::move(s.rows));
        s.rows.clear();
        // A window told of the rows may have closed the table, and this load with it.
        if (m_state.get() != &s)
            return false;
        // The screen the list opens on comes whole: its rows' credits are read before it paints.
        if (sliced)
            readScreenCredits();
        s.restartCredits(m_db.commitCount());
        // The first screen paints before the credits are read, unless the whole list fits in the first slice.
        if (yieldBetweenSteps())
            return false;
    }

    if (s.phase == State::Phase::Credits) {
        if (cursorGone())
            s.restartCredits(m_db.commitCount());
        bool ended = false;
        while (!ended && !sliceOver()) {
            if (!s.cursor.executed) {
                s.credits.setSql(
                    QString::fromLatin1(s.creditKind == 0 ? filmlist::DirectorsSql : filmlist::ComposersSql));
                execute(s.credits);
            }
            if (s.credits.fetch()) {
                ++read;
                s.credited.take(s.credits, s.creditKind, s.positions->of(int(s.credits.integer(0))), s.names);
            } else if (s.creditKind == 0) {
                s.creditKind = 1;
                s.cursor.executed = false;
            } else {
                ended = true;
            }
        }
        if (!ended)
            return false;
        s.phase = State::Phase::Filling;
        if (yieldBetweenSteps())
            return false;
    }

    // A director renamed or a credit saved meanwhile may be older in what was read: the credits are read again.
    if (committedMeanwhile()) {
        s.restartCredits(m_db.commitCount());
        return false;
    }
    m_table.fillNulls(QStringLiteral("NUMFILM"), {QStringLiteral("REALISATEUR"), QStringLiteral("COMPOSITEUR")},
                      s.numbers, std::move(s.credited.values));
    return true;
}
