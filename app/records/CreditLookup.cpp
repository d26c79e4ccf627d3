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
constexpr int MaxPrefixes = 32;

unsigned char keyByte(unsigned char b)
{
    const unsigned char lower = b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b - 'A' + 'a') : b;
    return kad_fold_letter(kad_fold_wildcard(lower));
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
        st->setSql(
            QStringLiteral("select first 1 %1, %2 from %3 where (%4) and CVRASCII(LOWER(%1)) starting with :Typed")
                .arg(label, QString::fromLatin1(s.number), QString::fromLatin1(s.table),
                     ranges.join(QStringLiteral(" or "))));
    }
    return *st;
}

std::optional<LookupRow> CreditLookup::first(LookupKind kind, const QString& typed)
{
    const std::optional<QByteArray> key = completionKey(typed);
    if (!key || key->isEmpty())
        return std::nullopt;
    const std::vector<QByteArray> variants = prefixVariants(*key);
    fb::Statement& st = statement(kind, int(variants.size()));
    for (std::size_t i = 0; i < variants.size(); ++i)
        st.setParam(QStringLiteral("P%1").arg(i), cp1252::decode(variants[i]));
    st.setParam(QStringLiteral("Typed"), cp1252::decode(*key));
    ++m_lookups;
    st.execute();
    std::optional<LookupRow> row;
    if (st.fetch())
        row = LookupRow{kind, st.value(0).toString(), st.value(1).toInt()};
    st.close();
    return row;
}

} // namespace filmdata
