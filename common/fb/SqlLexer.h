#pragma once

#include <QLatin1StringView>
#include <QStringView>

// Internal to common/fb: the token scanner shared by the script parser and the named-parameter parser.
namespace fb::sql {

enum class TokenKind { End, Space, LineComment, BlockComment, String, QuotedIdentifier, Word, Other };

struct Token {
    TokenKind kind = TokenKind::End;
    qsizetype begin = 0;
    qsizetype end = 0;
    int line = 1; // 1-based line of the first character
    // A string, quoted identifier or /* comment that runs to the end of the text.
    bool unterminated = false;

    bool isTrivia() const
    {
        return kind == TokenKind::Space || kind == TokenKind::LineComment || kind == TokenKind::BlockComment;
    }
};

// Words are runs of [A-Za-z0-9_$], so END_DATE is one word and never the keyword END. Strings are '...'
// (with '' inside) or q'{...}'; quoted identifiers "..." (with "" inside). Any other character is an
// Other token of its own.
class Lexer {
public:
    explicit Lexer(QStringView text, qsizetype pos = 0, int line = 1) : m_text(text), m_pos(pos), m_line(line) {}

    Token next();
    // The next token that is not blank or a comment (an unterminated comment is returned as is).
    Token nextSignificant();
    // Moves to pos (>= current position), keeping the line count right.
    void advanceTo(qsizetype pos);

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype pos() const { return m_pos; }
    int line() const { return m_line; }
    QStringView text() const { return m_text; }
    QStringView text(const Token& token) const { return m_text.sliced(token.begin, token.end - token.begin); }
    bool isWord(const Token& token, QLatin1StringView keyword) const;

private:
    void scanQuoted(char16_t quote, Token& token);
    void scanAlternativeString(Token& token);

    QStringView m_text;
    qsizetype m_pos;
    int m_line;
};

// Whether the statement at the lexer's position is a procedure, trigger, function, package or EXECUTE BLOCK:
// there ";" and ":name" belong to the body.
bool startsPsql(Lexer lexer);

} // namespace fb::sql
