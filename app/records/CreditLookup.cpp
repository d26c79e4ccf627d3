#include "app/records/CreditLookup.h"

#include "common/fb/Attachment.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/text/Cp1252.h"
#include "common/text/FoldTable.h"

#include <QStringList>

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

unsigned char keyByte(unsigned char b)
{
    return kad_fold_key(kad_fold_wildcard(b));
}

// Every byte that folds to each key byte.
const std::vector<std::vector<char>>& preimages()
{
    static const std::vector<std::vector<char>> table = [] {
        std::vector<std::vector<char>> t(256);
        for (int b = 1; b < 256; ++b)
            t[keyByte(static_cast<unsigned char>(b))].push_back(static_cast<char>(b));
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

} // namespace

std::optional<QByteArray> completionKey(const QString& text)
{
    std::optional<QByteArray> bytes = cp1252::encode(text);
    if (!bytes)
        return std::nullopt;
    for (char& c : *bytes)
        c = static_cast<char>(keyByte(static_cast<unsigned char>(c)));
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

std::optional<LookupRow> CreditLookup::run(LookupKind kind, const std::vector<QByteArray>& prefixes,
                                           const QByteArray& key)
{
    fb::Statement& st = statement(kind, int(prefixes.size()));
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        st.setParam(QStringLiteral("P%1").arg(i), cp1252::decode(prefixes[i]));
    st.setParam(QStringLiteral("Pattern"), cp1252::decode(similarPattern(key)));
    ++m_lookups;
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
    // The hint's own spelling of what was typed before the last key, then each spelling of that key.
    const std::optional<QByteArray> stored = cp1252::encode(hint);
    const qsizetype before = key->size() - 1;
    if (before > 0 && stored && stored->size() > before &&
        completionKey(hint).value_or(QByteArray()).left(before) == key->left(before)) {
        std::vector<QByteArray> narrow;
        for (const char b : preimages()[static_cast<unsigned char>(key->back())])
            narrow.push_back(stored->left(before) + b);
        if (narrow.size() <= MaxPrefixes)
            if (std::optional<LookupRow> row = run(kind, narrow, *key))
                return row;
    }
    return run(kind, prefixVariants(*key), *key);
}

} // namespace filmdata
