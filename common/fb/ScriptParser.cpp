/*
 * Splits an SQL script into statements and turns each into a ScriptCommand, throwing an Error with
 * a French "Ligne N : ..." message on bad input. Parser walks the script with one Lexer and keeps
 * the current terminator, which is ";" until a SET TERM changes it. SET TERM is consumed there and
 * yields no command, and a CONNECT may end at a line break. Under ";", PsqlBody decides which ";"
 * closes a procedure or trigger. Each statement's trimmed text goes to Classifier, which reads its
 * significant tokens through Words, fills the isql-style fields and leaves any other statement as
 * plain SQL with a default kind.
 */
#include "common/fb/ScriptParser.h"

#include "common/fb/Error.h"
#include "common/fb/SqlLexer.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace fb {

namespace {

using sql::Lexer;
using sql::Token;
using sql::TokenKind;

[[noreturn]] void fail(int line, const QString& what)
{
    // The sqlCode is 0 because this is a syntax error of our own, and the line is kept for
    // Error::line().
    throw Error(u"Ligne %1 : %2"_s.arg(line).arg(what), 0, line);
}

void checkTerminated(const Token& token)
{
    if (!token.unterminated)
        return;
    // Every case throws, so none falls through; any unterminated kind other than a string or
    // quoted identifier gets the comment message.
    switch (token.kind) {
    case TokenKind::String:
        fail(token.line, u"chaîne de caractères non terminée"_s);
    case TokenKind::QuotedIdentifier:
        fail(token.line, u"identificateur entre guillemets non terminé"_s);
    default:
        fail(token.line, u"commentaire non terminé"_s);
    }
}

// Statement text for a message: on one line, cut when long.
QString excerpt(const QString& text)
{
    const QString simple = text.simplified();
    // Whitespace runs are collapsed first, so an 85-character statement becomes its first 80
    // characters plus an ellipsis.
    return simple.size() <= 80 ? simple : simple.left(80) + u'…';
}

// Body tracking of a PSQL statement: its ";" end it only once the outermost BEGIN ... END after AS has closed.
class PsqlBody {
public:
    void feed(const Lexer& lexer, const Token& token)
    {
        // The flag is reset on every fed token, including punctuation, so it stays true only while
        // the closing END is the last significant token. Trivia is never fed, so "END ;" still
        // closes.
        m_closed = false;
        if (token.kind == TokenKind::Other) {
            // Parentheses are counted only so that an AS inside a parameter list or a CAST before
            // the body does not count as the body's AS.
            const QChar c = lexer.text()[token.begin];
            if (c == u'(')
                ++m_parens;
            else if (c == u')' && m_parens > 0)
                --m_parens;
            return;
        }
        if (token.kind != TokenKind::Word)
            return;
        if (!m_seenAs) {
            // Only the first AS at depth 0 counts; a sub-routine's own AS later in the body is
            // ignored because m_seenAs is already set.
            m_seenAs = m_parens == 0 && lexer.isWord(token, "AS"_L1);
            return;
        }
        if (lexer.isWord(token, "BEGIN"_L1)) {
            m_blocks.push_back(true);
        } else if (lexer.isWord(token, "CASE"_L1)) {
            // CASE is pushed so that its END pops it without closing the body: in "BEGIN x = CASE
            // ... END; END;" the first END pops the CASE and the ";" after it does not end the
            // statement.
            m_blocks.push_back(false);
        } else if (lexer.isWord(token, "END"_L1) && !m_blocks.empty()) {
            const bool wasBegin = m_blocks.back();
            m_blocks.pop_back();
            // Must be the token just before ";": a sub-routine's END is followed by more declarations or the body.
            m_closed = wasBegin && m_blocks.empty();
        }
    }

    // Before AS, any ";" may end the statement; after it, only the one right after the outermost
    // END.
    bool canEnd() const { return !m_seenAs || m_closed; }
    bool inBody() const { return m_seenAs && !m_closed; }

private:
    int m_parens = 0;
    bool m_seenAs = false;
    bool m_closed = false;
    std::vector<bool> m_blocks; // true for BEGIN, false for CASE
};

// The significant tokens of one statement's text, for telling its kind and reading its values.
class Words {
public:
    explicit Words(const QString& text) : m_lexer(text)
    {
        // A separate lexer is used for the scan, so m_lexer keeps its start position and serves
        // only isWord and text lookups.
        Lexer lexer(text);
        for (Token token = lexer.nextSignificant(); token.kind != TokenKind::End; token = lexer.nextSignificant()) {
            if (!token.isTrivia())
                m_tokens.push_back(token);
        }
    }

    qsizetype size() const { return qsizetype(m_tokens.size()); }
    // Indexes past the end answer false or an empty string, so callers may probe i + 1 or i + 2
    // without a check.
    bool is(qsizetype i, QLatin1StringView keyword) const { return i < size() && m_lexer.isWord(m_tokens[i], keyword); }
    QString upper(qsizetype i) const { return i < size() ? m_lexer.text(m_tokens[i]).toString().toUpper() : QString(); }

    // A value written quoted ('x' or "x", doubling undone) or bare (the adjacent characters as written).
    // *next gets the index after it.
    QString value(qsizetype i, qsizetype* next) const
    {
        // value() does not check bounds: i must be below size(), and each caller checks this
        // before calling.
        const Token& token = m_tokens[i];
        const QStringView text = m_lexer.text(token);
        *next = i + 1;
        if (token.kind == TokenKind::String) {
            if (text.startsWith(u'q') || text.startsWith(u'Q'))
                return text.sliced(3, text.size() - 5).toString();
            // Doubled quotes are undone, as quoteLiteral doubles them: 'it''s' gives it's.
            return text.sliced(1, text.size() - 2).toString().replace("''"_L1, "'"_L1);
        }
        if (token.kind == TokenKind::QuotedIdentifier)
            return text.sliced(1, text.size() - 2).toString().replace("\"\""_L1, "\""_L1);
        qsizetype last = i;
        // A bare value joins tokens that touch with no gap, so a path such as /data/x.fdb that the
        // lexer splits into several tokens comes back whole. It stops at a blank or at a quoted
        // token.
        while (last + 1 < size() && m_tokens[last + 1].begin == m_tokens[last].end &&
               m_tokens[last + 1].kind != TokenKind::String && m_tokens[last + 1].kind != TokenKind::QuotedIdentifier)
            ++last;
        *next = last + 1;
        return m_lexer.text().sliced(token.begin, m_tokens[last].end - token.begin).toString();
    }

private:
    Lexer m_lexer;
    std::vector<Token> m_tokens;
};

class Classifier {
public:
    Classifier(const QString& text, int line) : m_command(sqlCommand(text, line)), m_words(m_command.text) {}

    ScriptCommand run()
    {
        // A statement that matches none of these keeps the default kind from sqlCommand and is
        // sent as it stands; SET TERM never gets here because Parser handles it.
        if (m_words.is(0, "SET"_L1))
            set();
        else if (m_words.is(0, "COMMIT"_L1))
            commit();
        else if (m_words.is(0, "ROLLBACK"_L1))
            rollback();
        else if (m_words.is(0, "CONNECT"_L1))
            connect();
        else if (m_words.is(0, "CREATE"_L1) && (m_words.is(1, "DATABASE"_L1) || m_words.is(1, "SCHEMA"_L1)))
            createDatabase();
        else if (isIsqlOnly())
            unknown();
        return m_command;
    }

private:
    using Kind = ScriptCommand::Kind;

    static ScriptCommand sqlCommand(const QString& text, int line)
    {
        ScriptCommand command;
        command.text = text;
        command.line = line;
        return command;
    }

    [[noreturn]] void unknown() const
    {
        fail(m_command.line, u"instruction de script inconnue : %1"_s.arg(excerpt(m_command.text)));
    }

    [[noreturn]] void invalid() const
    {
        fail(m_command.line, u"instruction de script invalide : %1"_s.arg(excerpt(m_command.text)));
    }

    bool isIsqlOnly() const
    {
        for (const char* word : {"SHOW", "INPUT", "OUTPUT", "QUIT", "EXIT", "HELP", "EDIT", "SHELL"}) {
            if (m_words.is(0, QLatin1StringView(word)))
                return true;
        }
        return false;
    }

    void set()
    {
        const qsizetype n = m_words.size();
        // These SET forms are ordinary SQL for the engine and so stay plain statements.
        if (m_words.is(1, "GENERATOR"_L1) || m_words.is(1, "STATISTICS"_L1) || m_words.is(1, "TRANSACTION"_L1))
            return;
        if (m_words.is(1, "SQL"_L1) && m_words.is(2, "DIALECT"_L1)) {
            bool ok = false;
            // The statement must have exactly four tokens: "SET SQL DIALECT 3" gives 3, while "SET
            // SQL DIALECT" leaves ok false and fails.
            m_command.dialect = n == 4 ? m_words.upper(3).toInt(&ok) : 0;
            if (!ok || m_command.dialect < 1 || m_command.dialect > 3)
                invalid();
            m_command.kind = Kind::SetSqlDialect;
        } else if (m_words.is(1, "NAMES"_L1)) {
            qsizetype next = 0;
            if (n < 3)
                invalid();
            m_command.charset = m_words.value(2, &next).toUpper();
            // The charset must be the last thing in the statement: "SET NAMES utf8" gives UTF8,
            // and anything after it is refused.
            if (next != n)
                invalid();
            m_command.kind = Kind::SetNames;
        } else if (m_words.is(1, "AUTODDL"_L1)) {
            if (n > 3 || (n == 3 && !m_words.is(2, "ON"_L1) && !m_words.is(2, "OFF"_L1)))
                invalid();
            // A bare "SET AUTODDL" means on.
            m_command.on = n == 2 || m_words.is(2, "ON"_L1);
            m_command.kind = Kind::SetAutoDdl;
        } else {
            unknown();
        }
    }

    // COMMIT [WORK] [RETAIN [SNAPSHOT]]
    void commit()
    {
        qsizetype i = m_words.is(1, "WORK"_L1) ? 2 : 1;
        if (m_words.is(i, "RETAIN"_L1)) {
            m_command.retain = true;
            // "COMMIT WORK RETAIN SNAPSHOT" moves i from 2 to 4, which equals size(), so it
            // passes.
            i += m_words.is(i + 1, "SNAPSHOT"_L1) ? 2 : 1;
        }
        if (i != m_words.size())
            invalid();
        m_command.kind = Kind::Commit;
    }

    // ROLLBACK [WORK] [RETAIN]; ROLLBACK [WORK] TO [SAVEPOINT] x is plain SQL.
    void rollback()
    {
        qsizetype i = m_words.is(1, "WORK"_L1) ? 2 : 1;
        // A rollback to a savepoint is left to the engine as plain SQL.
        if (m_words.is(i, "TO"_L1))
            return;
        if (m_words.is(i, "RETAIN"_L1)) {
            m_command.retain = true;
            ++i;
        }
        if (i != m_words.size())
            invalid();
        m_command.kind = Kind::Rollback;
    }

    // The field a clause word of CONNECT / CREATE DATABASE fills, or nullptr.
    QString* credential(qsizetype i)
    {
        if (m_words.is(i, "USER"_L1))
            return &m_command.user;
        if (m_words.is(i, "PASSWORD"_L1))
            return &m_command.password;
        if (m_words.is(i, "ROLE"_L1))
            return &m_command.role;
        return nullptr;
    }

    // CONNECT db [USER u] [PASSWORD p] [ROLE r] [CACHE n]
    void connect()
    {
        const qsizetype n = m_words.size();
        if (n < 2)
            invalid();
        qsizetype i = 0;
        m_command.database = m_words.value(1, &i);
        while (i < n) {
            QString* field = credential(i);
            // Every clause word needs a value after it, and an unknown word is refused. CACHE's
            // value is read only to move past it and is then dropped.
            if (i + 1 >= n || (!field && !m_words.is(i, "CACHE"_L1)))
                invalid();
            const QString value = m_words.value(i + 1, &i);
            if (field)
                *field = value;
        }
        m_command.kind = Kind::Connect;
    }

    // CREATE DATABASE path [USER u [PASSWORD p]] ...: the statement itself goes to the engine unchanged,
    // we only pick out what the runner needs to know.
    void createDatabase()
    {
        const qsizetype n = m_words.size();
        if (n < 3)
            invalid();
        qsizetype i = 0;
        m_command.database = m_words.value(2, &i);
        while (i < n) {
            // Unlike CONNECT, words that are not recognized (page size, file clauses) are skipped
            // one at a time, and a credential word with no value after it is skipped too.
            if (QString* field = credential(i); field && i + 1 < n) {
                *field = m_words.value(i + 1, &i);
            } else if (m_words.is(i, "DEFAULT"_L1) && m_words.is(i + 1, "CHARACTER"_L1) &&
                       m_words.is(i + 2, "SET"_L1) && i + 3 < n) {
                m_command.charset = m_words.value(i + 3, &i).toUpper();
            } else {
                ++i;
            }
        }
        m_command.kind = Kind::CreateDatabase;
    }

    // This must stay declared before m_words: members are built in declaration order, and m_words
    // is built from m_command.text.
    ScriptCommand m_command;
    Words m_words; // views m_command.text
};

class Parser {
public:
    explicit Parser(const QString& script) : m_script(script), m_lexer(script) {}

    std::vector<ScriptCommand> run()
    {
        for (;;) {
            skipTrivia(m_lexer);
            if (m_lexer.atEnd())
                break;
            // Consecutive terminators, such as ";;", produce no command.
            if (atTerminator(m_lexer.pos())) {
                // Empty statement.
                m_lexer.advanceTo(m_lexer.pos() + m_terminator.size());
                continue;
            }
            statement();
        }
        return std::move(m_commands);
    }

private:
    // Moves past blanks and comments, failing on a comment left open.
    static void skipTrivia(Lexer& lexer)
    {
        for (;;) {
            const Lexer before = lexer;
            const Token token = lexer.next();
            checkTerminated(token);
            if (!token.isTrivia()) {
                lexer = before;
                return;
            }
        }
    }

    bool atTerminator(qsizetype pos) const { return QStringView(m_script).sliced(pos).startsWith(m_terminator); }

    void statement()
    {
        // The statement's line is the line of its first token, because skipTrivia has already
        // moved past any blank lines and comments.
        const qsizetype begin = m_lexer.pos();
        const int line = m_lexer.line();
        // The lookahead runs on a copy, so the main lexer still starts at the first token when
        // this is not SET TERM.
        Lexer ahead = m_lexer;
        const Token first = ahead.nextSignificant();
        if (m_lexer.isWord(first, "SET"_L1) && m_lexer.isWord(ahead.nextSignificant(), "TERM"_L1)) {
            setTerm(ahead, line);
            return;
        }
        const bool connect = m_lexer.isWord(first, "CONNECT"_L1);
        // With another terminator, isql style, the body's ";" are already out of the way.
        const bool psql = m_terminator == u";" && sql::startsPsql(m_lexer);
        PsqlBody body;
        qsizetype end = begin;
        for (;;) {
            if (m_lexer.atEnd()) {
                // A CONNECT may also end at the end of the script with no terminator.
                if (connect)
                    break;
                if (psql && body.inBody())
                    fail(line, u"corps de procédure ou de trigger non terminé"_s);
                fail(line, u"instruction non terminée (\"%1\" manquant)"_s.arg(m_terminator));
            }
            // The terminator is looked for in the raw text before each token is read. A terminator
            // inside a string or comment is never seen because those tokens are consumed whole,
            // and a terminator of several characters such as "^^" is still matched.
            if (atTerminator(m_lexer.pos()) && (!psql || body.canEnd())) {
                end = m_lexer.pos();
                m_lexer.advanceTo(end + m_terminator.size());
                break;
            }
            const Token token = m_lexer.next();
            checkTerminated(token);
            if (token.isTrivia()) {
                if (connect && token.kind == TokenKind::Space && m_lexer.text(token).contains(u'\n') &&
                    !continuesConnect())
                    break;
                continue;
            }
            if (psql)
                body.feed(m_lexer, token);
            // end follows the last significant token, so comments between it and the terminator
            // are left out of the text.
            end = token.end;
        }
        const QString text = m_script.mid(begin, end - begin).trimmed();
        m_commands.push_back(Classifier(text, line).run());
    }

    // isql lets CONNECT end at the end of its line; we also let the clauses go on over the next lines.
    bool continuesConnect() const
    {
        Lexer ahead = m_lexer;
        // Without a clause word on the next line, the line break ends the CONNECT.
        const Token token = ahead.nextSignificant();
        return ahead.isWord(token, "USER"_L1) || ahead.isWord(token, "PASSWORD"_L1) || ahead.isWord(token, "ROLE"_L1) ||
               ahead.isWord(token, "CACHE"_L1);
    }

    // SET TERM x: x is the next run of non-blank characters, then comes the current terminator, which may
    // also be glued to it ("SET TERM ^;").
    void setTerm(const Lexer& afterTerm, int line)
    {
        const QStringView script(m_script);
        qsizetype from = afterTerm.pos();
        // The new terminator is taken from raw characters, not tokens, so any run of non-blank
        // characters can serve.
        while (from < script.size() && script[from].isSpace())
            ++from;
        qsizetype to = from;
        while (to < script.size() && !script[to].isSpace())
            ++to;
        QStringView word = script.sliced(from, to - from);
        // For "SET TERM ^;" under ";", the word "^;" is longer than ";" and ends with it, so "^"
        // becomes the terminator. A word equal to the current terminator instead goes to the path
        // below, so "SET TERM ; ;" keeps ";".
        if (word.size() > m_terminator.size() && word.endsWith(m_terminator)) {
            m_lexer.advanceTo(to);
            m_terminator = word.chopped(m_terminator.size()).toString();
            return;
        }
        if (word.isEmpty())
            fail(line, u"instruction non terminée (\"%1\" manquant)"_s.arg(m_terminator));
        m_lexer.advanceTo(to);
        skipTrivia(m_lexer);
        // Without the glued form, the current terminator must follow the new one: under "^", "SET
        // TERM ; ^" sets ";".
        if (!atTerminator(m_lexer.pos()))
            fail(line, u"instruction non terminée (\"%1\" manquant)"_s.arg(m_terminator));
        m_lexer.advanceTo(m_lexer.pos() + m_terminator.size());
        m_terminator = word.toString();
    }

    // This holds a reference, so the script must outlive the Parser; parseScript ensures this by
    // running the Parser within the call.
    const QString& m_script;
    Lexer m_lexer;
    QString m_terminator = u";"_s;
    std::vector<ScriptCommand> m_commands;
};

} // namespace

std::vector<ScriptCommand> parseScript(const QString& script)
{
    return Parser(script).run();
}

QString quoteLiteral(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', "''"_L1);
    // Single quotes are doubled: it's becomes 'it''s'.
    return u'\'' + quoted + u'\'';
}

} // namespace fb
