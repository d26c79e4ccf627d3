#include "app/records/CreditLookup.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/Cp1252.h"
#include "common/text/FoldTable.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace filmdata {

namespace {

struct Source {
    const char* table;
    const char* label;
    const char* number;
};

const Source Sources[] = {
    {"GENS", "ALIAS", "NUMGENS"},
    {"DISTRIBUTEUR", "LIBELLE", "NUMDISTRIBUTEUR"},
    {"TECHNICIEN", "ALIAS", "NUMTECH"},
    {"METIERS_TECH", "LIBELLE", "NUMMETIER"},
};

// The index range is taken on as many leading characters as keep the label's variants at most this many.
constexpr int MaxPrefixes = 256;
// Seeks of one walk of the label index; past them, the lookup reads the label range instead.
constexpr int MaxSeeks = 256;

// Every byte that folds to each key byte.
const std::vector<std::vector<char>>& preimages()
{
    static const std::vector<std::vector<char>> table = [] {
        std::vector<std::vector<char>> t(256);
        for (int b = 1; b < 256; ++b)
            t[kad_key_byte(static_cast<unsigned char>(b))].push_back(static_cast<char>(b));
        return t;
    }();
    return table;
}

// The stored beginnings a label may have for its folded key to begin with `key`.
std::vector<QByteArray> prefixVariants(const QByteArray& key)
{
    std::vector<QByteArray> variants{QByteArray()};
    for (const char k : key) {
        const std::vector<char>& bytes = preimages()[static_cast<unsigned char>(k)];
        if (variants.size() * bytes.size() > MaxPrefixes)
            break;
        std::vector<QByteArray> next;
        for (const QByteArray& v : variants)
            for (const char b : bytes)
                next.push_back(v + b);
        variants = std::move(next);
    }
    return variants;
}

// A SIMILAR TO pattern for the labels whose folded form begins with `key`: each key byte becomes the class of the
// bytes that fold to it, so the comparison needs no function call per row.
QByteArray similarPattern(const QByteArray& key)
{
    auto escaped = [](char b) {
        static const QByteArray special = "[]()|^-+*%_?{}\\";
        return special.contains(b) ? QByteArray("\\") + b : QByteArray(1, b);
    };
    QByteArray pattern;
    for (const char k : key) {
        const std::vector<char>& bytes = preimages()[static_cast<unsigned char>(k)];
        if (bytes.size() == 1) {
            pattern += escaped(bytes.front());
            continue;
        }
        pattern += '[';
        for (const char b : bytes)
            pattern += escaped(b);
        pattern += ']';
    }
    return pattern + '%';
}

unsigned char u8(char c)
{
    return static_cast<unsigned char>(c);
}

// The engine's order of two labels: bytes, the shorter padded with blanks.
int padCompare(const QByteArray& a, const QByteArray& b)
{
    for (qsizetype i = 0, n = std::max(a.size(), b.size()); i < n; ++i) {
        const unsigned char x = i < a.size() ? u8(a[i]) : ' ', y = i < b.size() ? u8(b[i]) : ' ';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

std::optional<QByteArray> completionKey(const QString& text)
{
    std::optional<QByteArray> bytes = cp1252::encode(text);
    if (!bytes)
        return std::nullopt;
    for (char& c : *bytes)
        c = static_cast<char>(kad_key_byte(static_cast<unsigned char>(c)));
    return bytes;
}

CreditLookup::CreditLookup(fb::Attachment& db, fb::Transaction& scratch) : m_db(db), m_scratch(scratch) {}

CreditLookup::~CreditLookup() = default;

fb::Statement& CreditLookup::statement(LookupKind kind, int prefixes)
{
    std::unique_ptr<fb::Statement>& st = m_statements[{int(kind), prefixes}];
    if (!st) {
        const Source& s = Sources[int(kind)];
        const QString label = QString::fromLatin1(s.label);
        QStringList ranges;
        for (int i = 0; i < prefixes; ++i)
            ranges << label + QStringLiteral(" starting with :P%1").arg(i);
        st = std::make_unique<fb::Statement>(m_db, m_scratch);
        st->setSql(QStringLiteral("select first 1 %1, %2 from %3 where (%4) and %1 similar to"
                                  " cast(:Pattern as varchar(4000)) escape '\\'")
                       .arg(label, QString::fromLatin1(s.number), QString::fromLatin1(s.table),
                            ranges.join(QStringLiteral(" or "))));
    }
    return *st;
}

// The first label from a given one on, in the label index's order.
fb::Statement& CreditLookup::seekStatement(LookupKind kind)
{
    std::unique_ptr<fb::Statement>& st = m_seekStatements[int(kind)];
    if (!st) {
        const Source& s = Sources[int(kind)];
        st = std::make_unique<fb::Statement>(m_db, m_scratch);
        st->setSql(QStringLiteral("select first 1 %1, %2 from %3 where %1 >= cast(:Label as varchar(4000)) order by %1")
                       .arg(QString::fromLatin1(s.label), QString::fromLatin1(s.number), QString::fromLatin1(s.table)));
    }
    return *st;
}

std::optional<LookupRow> CreditLookup::seek(LookupKind kind, const QByteArray& from, QByteArray& label)
{
    fb::Statement& st = seekStatement(kind);
    st.setParam(QStringLiteral("Label"), cp1252::decode(from));
    ++m_seeks;
    st.execute();
    std::optional<LookupRow> row;
    if (st.fetch()) {
        row = LookupRow{kind, st.value(0).toString(), st.value(1).toInt()};
        label = cp1252::encode(row->label).value_or(QByteArray());
    }
    st.close();
    return row;
}

// `bytes`: the bytes that may stand at each position of a matching label, in increasing order. Sets `exhausted`
// when the walk gave up (too many seeks, or labels the index orders otherwise than their bytes).
std::optional<LookupRow> CreditLookup::walk(LookupKind kind, const std::vector<std::vector<char>>& bytes,
                                            bool& exhausted)
{
    exhausted = false;
    const std::size_t n = bytes.size();
    // The least label that can match with `head` as its first bytes.
    auto least = [&](QByteArray head) {
        for (std::size_t at = std::size_t(head.size()); at < n; ++at)
            head += bytes[at].front();
        return head;
    };
    // The least byte allowed at `at` after `b`.
    auto after = [&](std::size_t at, char b) -> std::optional<char> {
        for (const char c : bytes[at])
            if (u8(c) > u8(b))
                return c;
        return std::nullopt;
    };
    QByteArray from = least(QByteArray());
    for (int i = 0; i < MaxSeeks; ++i) {
        QByteArray label;
        std::optional<LookupRow> row = seek(kind, from, label);
        if (!row)
            return std::nullopt;
        std::size_t at = 0;
        while (at < n && at < std::size_t(label.size()) &&
               std::binary_search(bytes[at].begin(), bytes[at].end(), label[at],
                                  [](char a, char b) { return u8(a) < u8(b); }))
            ++at;
        if (at == n)
            return row;
        QByteArray next;
        if (at == std::size_t(label.size())) {
            next = least(label);
        } else {
            // The first position, from the mismatch back, whose byte can still grow.
            std::size_t j = at + 1;
            std::optional<char> grown;
            while (j > 0 && !(grown = after(j - 1, label[qsizetype(j - 1)])))
                --j;
            if (!grown)
                return std::nullopt;
            next = least(label.left(qsizetype(j - 1)) + *grown);
        }
        if (padCompare(next, label) <= 0) {
            exhausted = true;
            return std::nullopt;
        }
        from = next;
    }
    exhausted = true;
    return std::nullopt;
}

std::optional<LookupRow> CreditLookup::run(LookupKind kind, const std::vector<QByteArray>& prefixes,
                                           const QByteArray& key)
{
    fb::Statement& st = statement(kind, int(prefixes.size()));
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        st.setParam(QStringLiteral("P%1").arg(i), cp1252::decode(prefixes[i]));
    st.setParam(QStringLiteral("Pattern"), cp1252::decode(similarPattern(key)));
    st.execute();
    std::optional<LookupRow> row;
    if (st.fetch())
        row = LookupRow{kind, st.value(0).toString(), st.value(1).toInt()};
    st.close();
    return row;
}

std::optional<LookupRow> CreditLookup::first(LookupKind kind, const QString& typed, const QString& hint)
{
    const std::optional<QByteArray> key = completionKey(typed);
    if (!key || key->isEmpty())
        return std::nullopt;
    ++m_lookups;
    m_seeks = 0;
    std::vector<std::vector<char>> bytes;
    for (const char k : *key) {
        bytes.push_back(preimages()[u8(k)]);
        if (bytes.back().empty())
            return std::nullopt;
    }
    bool exhausted = false;
    // The hint's own spelling of what was typed before the last key, then every spelling.
    const std::optional<QByteArray> stored = cp1252::encode(hint);
    const qsizetype before = key->size() - 1;
    if (before > 0 && stored && stored->size() > before &&
        completionKey(hint).value_or(QByteArray()).left(before) == key->left(before)) {
        std::vector<std::vector<char>> spelt = bytes;
        for (qsizetype i = 0; i < before; ++i)
            spelt[std::size_t(i)] = {stored->at(i)};
        if (std::optional<LookupRow> row = walk(kind, spelt, exhausted))
            return row;
    }
    if (!exhausted)
        if (std::optional<LookupRow> row = walk(kind, bytes, exhausted); row || !exhausted)
            return row;
    return run(kind, prefixVariants(*key), *key);
}

} // namespace filmdata
