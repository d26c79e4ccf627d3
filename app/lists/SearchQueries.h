#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

// The search statements of the search-result windows, by kind, and what each search shows: its captions, columns
// and sort choices. Pure functions: the windows run the statements.
namespace search {

enum class Target { Films, Gens, Tech };

// A statement as lines (the first holds the select list and its source, the last the order) and the values its
// named parameters take.
struct Statement {
    QStringList lines;
    std::vector<std::pair<QString, QVariant>> params;
    QString sql() const { return lines.join(QLatin1Char('\n')); }
};

// The statement of a kind for a value; nullopt when the window does not list that kind or the week value cannot be
// read.
std::optional<Statement> statementFor(Target target, const QString& kind, const QString& value);

// A role list's rows as the engine counts them cheaply: the count of each person number's credits in a role, with
// the artist's number and name (NULL for a credit without its artist's row), without an order. The program puts
// the credits without an artist's row in one row, as the list's statement groups them, and makes the order for less
// than the engine's sort: by count descending, then name in the stored bytes' order, blank-padded as the engine
// compares them, then number. nullopt for the other searches.
std::optional<Statement> roleCounts(Target target, const QString& kind);

// A film search's rows with its films' directors and composers joined rather than chosen by a sub-select each:
// the four columns R.NUMORDRE, GR.NUMGENS, M.NUMORDRE, GM.NUMGENS (NULL for none), then the search's own, the
// director and composer columns holding each credit's name; a film's rows come together, in the search's order.
// nullopt for a search without them.
std::optional<Statement> filmCreditRows(const Statement& search);

// The count of what a filter shows: the search itself as a derived table X, without its order, its columns named
// `columns` (the search's field names: an expression such as COUNT(*) has none of its own), narrowed by `condition`
// on them; empty condition: every row.
Statement countStatement(const Statement& search, const QStringList& columns, const QString& condition,
                         const std::vector<std::pair<QString, QVariant>>& conditionParams = {});

// The sort handlers of the film window.
enum class Sort { None, Film, TitreOri, Genre };
// The fields a sort handler sorts on for a choice (ascending, case ignored).
QStringList sortFields(Sort sort, int index);

struct Column {
    int index = 0;
    int width = -1;  // -1: unchanged
    QString caption; // empty: unchanged
    Qt::Alignment alignment = {};
};

struct Presentation {
    QString caption;  // the window's
    QString menuText; // its entry under "Extractions"
    std::vector<Column> columns;
    QStringList sortItems; // films only
    int sortColumns = 1;
    Sort sort = Sort::None;
};

// What a search of that kind shows; the week's dates are written in `shortDateFormat`.
Presentation presentationFor(Target target, const QString& kind, const QString& value, const QString& shortDateFormat);

// Searches that open their only row and close their window.
bool opensSingleRow(Target target, const QString& kind);

// The week value of the weekly release search for a day: 'yyyy-mm-dd' AND 'yyyy-mm-dd', Monday to Sunday.
QString weekValue(const QDate& day);
// Its two dates; nullopt when they cannot be read.
std::optional<std::pair<QDate, QDate>> weekDates(const QString& value);

// A typed text as a LIKE pattern with the escape character "\": its "%" and "_" are wildcards, a "\" is itself.
QString likePattern(const QString& text);

} // namespace search
