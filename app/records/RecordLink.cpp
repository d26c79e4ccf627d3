/*
 * Builds, reads and follows the links that record texts hold. Record links are anchors whose text
 * carries a kind prefix, the name with underscores and "#number". insert writes them as an anchor
 * between two plain spaces, and kindOf and numberOf read them back. linkAt gives the anchor under
 * a position or, failing that, an address-like word there. openOutsideLink hands web and mail
 * addresses to the shell.
 */
#include "app/records/RecordLink.h"

#include "platform/Prompter.h"
#include "platform/Shell.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace recordlink {

Kind kindOf(const QString& linkText)
{
    // Only the first PrefixLength characters count; the film prefix is checked before the persons'
    // one.
    const QStringView head = QStringView(linkText).left(PrefixLength);
    if (head == FilmPrefix)
        return Kind::Film;
    if (head == GensPrefix)
        return Kind::Gens;
    return Kind::None;
}

QString numberOf(const QString& linkText)
{
    // The last '#' is used, so a '#' in the name stays in it; no '#' gives an empty number.
    const qsizetype hash = linkText.lastIndexOf(u'#');
    return hash < 0 ? QString() : linkText.mid(hash + 1);
}

QString linkText(Kind kind, const QString& name, const QString& number)
{
    QString visible = name;
    // Underscores make a name with spaces a single word: "Le Mépris" becomes "Le_Mépris" before
    // "#" and the number.
    visible.replace(u' ', u'_');
    return (kind == Kind::Gens ? GensPrefix : FilmPrefix) + visible + u'#' + number;
}

void insert(QTextCursor& cursor, Kind kind, const QString& name, const QString& number)
{
    QTextCharFormat plain = cursor.charFormat();
    // The spaces are plain text with the anchor cleared, so text typed beside the link does not
    // join it. The edit block makes the insert one undo step.
    plain.setAnchor(false);
    plain.setAnchorHref(QString());
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(linkText(kind, name, number));
    QString visible = name;
    visible.replace(u' ', u'_');
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral(" "), plain);
    cursor.insertText(visible, link);
    cursor.insertText(QStringLiteral(" "), plain);
    cursor.endEditBlock();
}

namespace {

bool isAddressStart(const QString& word)
{
    static const char* const starts[] = {"http://", "https://", "mailto:", "ftp://", "file:", "www."};
    for (const char* start : starts)
        if (word.startsWith(QLatin1String(start), Qt::CaseInsensitive))
            return true;
    return false;
}

bool isWordBreak(QChar c)
{
    return c.isSpace() || c == u'<' || c == u'>' || c == u'"' || c == QChar::ObjectReplacementCharacter;
}

} // namespace

QString linkAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid())
        return QString();
    const int inBlock = position - block.position();
    // Only the fragment holding the position is looked at; an anchor with an address wins,
    // anything else falls back to the word scan.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid() || inBlock < f.position() - block.position() ||
            inBlock >= f.position() - block.position() + f.length())
            continue;
        const QTextCharFormat cf = f.charFormat();
        if (cf.isAnchor() && !cf.anchorHref().isEmpty())
            return cf.anchorHref();
        break;
    }
    const QString text = block.text();
    // A position on a word break, or outside the text, has no word.
    if (inBlock < 0 || inBlock >= text.size() || isWordBreak(text[inBlock]))
        return QString();
    qsizetype start = inBlock;
    while (start > 0 && !isWordBreak(text[start - 1]))
        --start;
    qsizetype end = inBlock;
    while (end < text.size() && !isWordBreak(text[end]))
        ++end;
    QString word = text.mid(start, end - start);
    // Closing punctuation belongs to the sentence, not to the address.
    while (!word.isEmpty() && QStringLiteral(".,;:!?)]'").contains(word.back()))
        word.chop(1);
    return isAddressStart(word) ? word : QString();
}

bool openOutsideLink(const QString& linkText)
{
    QString address = linkText.trimmed();
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Only http and https with a host, or mailto with a path, go to the shell. Anything else gets
    // a warning and false.
    if (url.isValid() && (((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) ||
                          (scheme == u"mailto" && !url.path().isEmpty())))
        return platform::shell().open(url.toString(QUrl::FullyEncoded));
    platform::prompter().warning(platform::AppTitle,
                                 QStringLiteral("Ce lien ne peut pas être ouvert :\r\n%1").arg(linkText));
    return false;
}

} // namespace recordlink
