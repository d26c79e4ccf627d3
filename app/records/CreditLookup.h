#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace fb {
class Attachment;
class Statement;
class Transaction;
} // namespace fb

// The typing completion of the film window's entry edits: the first name, label or trade that begins with what was
// typed, case and accents aside, as the server's LOWER(CVRASCII(...)) folds them (compared through the bytes that fold
// alike, so that no function runs for each row).
namespace filmdata {

enum class LookupKind { Gens, Distributeur, Technicien, Metier };

struct LookupRow {
    LookupKind kind = LookupKind::Gens;
    QString label;
    int number = 0;
};

// The folded form of a text as the lookups compare it: "*" and "?" made "%" and "_", the accented letters folded and
// the capitals lowered; nullopt when a character has no Windows-1252 byte.
std::optional<QByteArray> completionKey(const QString& text);

class CreditLookup {
public:
    CreditLookup(fb::Attachment& db, fb::Transaction& scratch);
    ~CreditLookup();
    CreditLookup(const CreditLookup&) = delete;
    CreditLookup& operator=(const CreditLookup&) = delete;

    // The first label, in the label index's order, whose folded form begins with the folded typed text; every typed
    // character is literal. The index is walked by jumps: from a label that does not match, straight to the least
    // label that still could, so a key costs a few index seeks however many labels share its first letters.
    // `hint` is the label proposed before the last key: when it matches what was typed before it, the labels spelt
    // like it are tried first, so that typing on keeps the proposed spelling. nullopt when none; throws fb::Error.
    std::optional<LookupRow> first(LookupKind kind, const QString& typed, const QString& hint = QString());

    // Lookups run since creation (tests).
    int lookups() const { return m_lookups; }
    // Index seeks of the last lookup (tests).
    int lastSeeks() const { return m_seeks; }

private:
    fb::Statement& statement(LookupKind kind, int prefixes);
    fb::Statement& seekStatement(LookupKind kind);
    std::optional<LookupRow> seek(LookupKind kind, const QByteArray& from, QByteArray& label);
    std::optional<LookupRow> walk(LookupKind kind, const std::vector<std::vector<char>>& bytes, bool& exhausted);
    std::optional<LookupRow> run(LookupKind kind, const std::vector<QByteArray>& prefixes, const QByteArray& key);

    fb::Attachment& m_db;
    fb::Transaction& m_scratch;
    std::map<std::pair<int, int>, std::unique_ptr<fb::Statement>> m_statements;
    std::map<int, std::unique_ptr<fb::Statement>> m_seekStatements;
    int m_lookups = 0;
    int m_seeks = 0;
};

} // namespace filmdata
