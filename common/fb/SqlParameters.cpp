/*
 * Rewrites :name parameters as ? using the lexer. Strings, quoted identifiers and comments are
 * copied untouched, and PSQL statements are returned as given.
 */
#include "common/fb/SqlParameters.h"

#include "common/fb/SqlLexer.h"

namespace fb {

namespace {

// A name must start with a letter or underscore, so ":1" stays as written.
bool startsName(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

} // namespace

NamedSql parseNamedParameters(const QString& sql)
{
    NamedSql result{sql, {}};
    // Text with neither ':' nor '?' cannot hold parameters and skips the scan.
    if (!sql.contains(u':') && !sql.contains(u'?'))
        return result;
    sql::Lexer lexer(sql);
    if (sql::startsPsql(lexer))
        return result;

    QString out;
    out.reserve(sql.size());
    for (sql::Token token = lexer.next(); token.kind != sql::TokenKind::End; token = lexer.next()) {
        const QStringView text = lexer.text(token);
        if (token.kind == sql::TokenKind::Other && text == u"?") {
            result.names.append(QString());
        } else if (token.kind == sql::TokenKind::Other && text == u":") {
            // A copied lexer looks ahead and is kept only when a word follows the colon at once.
            // "id = :id" becomes "id = ?" with the name ID, while ": id" is copied unchanged.
            sql::Lexer ahead = lexer;
            const sql::Token name = ahead.next();
            if (name.kind == sql::TokenKind::Word && startsName(sql[name.begin])) {
                result.names.append(ahead.text(name).toString().toUpper());
                out.append(u'?');
                lexer = ahead;
                continue;
            }
        }
        out.append(text);
    }
    result.sql = out;
    return result;
}

} // namespace fb
