/*
 * Scans SQL text into tokens one at a time. next classifies the token at the current position and
 * moves the position and the line count past it. The scan helpers find where a string or comment
 * ends, and advanceTo keeps the line count right on every jump. A construct that runs to the end
 * of the text stops there with the unterminated flag set. startsPsql takes the lexer by value, so
 * the caller's position is untouched.
 */
#include "common/fb/SqlLexer.h"

using namespace Qt::StringLiterals;

namespace fb::sql {

namespace {

// ASCII only: an accented letter is not a word character and becomes an Other token of its own.
bool isWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

bool isSpace(char16_t c)
{
    return QChar::isSpace(c);
}

// Brackets close with their mirror, so q'(...)' ends at ")'"; any other delimiter closes with
// itself, as in q'!...!'.
char16_t closingDelimiter(char16_t open)
{
    switch (open) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

} // namespace

Token Lexer::next()
{
    Token token;
    token.begin = m_pos;
    token.line = m_line;
    const qsizetype size = m_text.size();
    // At the end, an End token whose begin equals its end.
    if (m_pos >= size) {
        token.end = m_pos;
        return token;
    }
    // Gives u'\0' past the end, so two-character lookaheads at the last character need no bounds
    // check.
    auto at = [&](qsizetype i) -> char16_t { return i < size ? m_text[i].unicode() : u'\0'; };
    const char16_t c = at(m_pos);
    if (isSpace(c)) {
        token.kind = TokenKind::Space;
        for (; m_pos < size && isSpace(at(m_pos)); ++m_pos) {
            if (at(m_pos) == u'\n')
                ++m_line;
        }
    } else if (c == u'-' && at(m_pos + 1) == u'-') {
        // Stops before the newline, which the following Space token counts.
        token.kind = TokenKind::LineComment;
        while (m_pos < size && at(m_pos) != u'\n')
            ++m_pos;
    } else if (c == u'/' && at(m_pos + 1) == u'*') {
        token.kind = TokenKind::BlockComment;
        const qsizetype close = m_text.indexOf(u"*/", m_pos + 2);
        token.unterminated = close < 0;
        advanceTo(close < 0 ? size : close + 2);
    } else if (c == u'\'') {
        scanQuoted(u'\'', token);
    } else if (c == u'"') {
        scanQuoted(u'"', token);
    } else if ((c == u'q' || c == u'Q') && at(m_pos + 1) == u'\'' && m_pos + 2 < size) {
        scanAlternativeString(token);
    } else if (isWordChar(c)) {
        token.kind = TokenKind::Word;
        while (m_pos < size && isWordChar(at(m_pos)))
            ++m_pos;
    } else {
        token.kind = TokenKind::Other;
        ++m_pos;
    }
    token.end = m_pos;
    return token;
}

void Lexer::scanQuoted(char16_t quote, Token& token)
{
    token.kind = quote == u'\'' ? TokenKind::String : TokenKind::QuotedIdentifier;
    qsizetype i = m_pos + 1;
    for (;;) {
        const qsizetype close = m_text.indexOf(QChar(quote), i);
        if (close < 0) {
            token.unterminated = true;
            advanceTo(m_text.size());
            return;
        }
        // A doubled quote is part of the text.
        if (close + 1 < m_text.size() && m_text[close + 1] == QChar(quote)) {
            i = close + 2;
            continue;
        }
        advanceTo(close + 1);
        return;
    }
}

void Lexer::scanAlternativeString(Token& token)
{
    token.kind = TokenKind::String;
    const char16_t close = closingDelimiter(m_text[m_pos + 2].unicode());
    const char16_t terminator[2] = {close, u'\''};
    // The search starts after the delimiter, so q'{a'b}' ends at "}'" and the lone ' inside is
    // part of the text.
    const qsizetype found = m_text.indexOf(QStringView(terminator, 2), m_pos + 3);
    token.unterminated = found < 0;
    advanceTo(found < 0 ? m_text.size() : found + 2);
}

Token Lexer::nextSignificant()
{
    for (;;) {
        const Token token = next();
        // An unterminated comment is returned rather than skipped, so callers see that the text
        // ended inside it.
        if (!token.isTrivia() || token.unterminated)
            return token;
    }
}

void Lexer::advanceTo(qsizetype pos)
{
    // Every newline crossed bumps the line, whatever token it belongs to.
    for (; m_pos < pos; ++m_pos) {
        if (m_text[m_pos] == u'\n')
            ++m_line;
    }
}

bool Lexer::isWord(const Token& token, QLatin1StringView keyword) const
{
    // The whole word must match, ignoring case: END_DATE does not match END.
    return token.kind == TokenKind::Word && text(token).compare(keyword, Qt::CaseInsensitive) == 0;
}

bool startsPsql(Lexer lexer)
{
    auto isModule = [&lexer](const Token& token) {
        return lexer.isWord(token, "PROCEDURE"_L1) || lexer.isWord(token, "TRIGGER"_L1) ||
               lexer.isWord(token, "FUNCTION"_L1) || lexer.isWord(token, "PACKAGE"_L1);
    };
    const Token first = lexer.nextSignificant();
    Token second = lexer.nextSignificant();
    // EXECUTE counts only when BLOCK is the next significant token.
    if (lexer.isWord(first, "EXECUTE"_L1))
        return lexer.isWord(second, "BLOCK"_L1);
    // With CREATE OR ALTER, the word after ALTER is the object kind; CREATE OR followed by
    // anything else is not PSQL.
    if (lexer.isWord(first, "CREATE"_L1) && lexer.isWord(second, "OR"_L1)) {
        if (!lexer.isWord(lexer.nextSignificant(), "ALTER"_L1))
            return false;
        second = lexer.nextSignificant();
    } else if (!lexer.isWord(first, "CREATE"_L1) && !lexer.isWord(first, "ALTER"_L1) &&
               !lexer.isWord(first, "RECREATE"_L1)) {
        return false;
    }
    // For example "RECREATE TRIGGER" and "create or alter procedure" give true, while "ALTER
    // TABLE" gives false.
    return isModule(second);
}

} // namespace fb::sql
