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

    // A statement on the table's label index: the candidates are the labels whose first bytes fold to the typed
    // ones, and among them the first whose whole folded label begins with the typed text. Every typed character is
    // literal. `hint` is the label proposed before the last key: when it matches what was typed before it, the
    // labels spelt like it are tried first, so that typing on stays on a narrow range. nullopt when none; throws
    // fb::Error.
    std::optional<LookupRow> first(LookupKind kind, const QString& typed, const QString& hint = QString());

    // Lookups run since creation (tests).
    int lookups() const { return m_lookups; }

private:
    fb::Statement& statement(LookupKind kind, int prefixes);
    std::optional<LookupRow> run(LookupKind kind, const std::vector<QByteArray>& prefixes, const QByteArray& key);

    fb::Attachment& m_db;
    fb::Transaction& m_scratch;
    std::map<std::pair<int, int>, std::unique_ptr<fb::Statement>> m_statements;
    int m_lookups = 0;
};

} // namespace filmdata
