#pragma once

#include "app/core/SlicedLoader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <memory>

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

// The film list as the data module holds it (MListeFilm): every film once with its lowest-position director and
// composer, the rows of the view TEMPLISTEFILM, in the order "ORDER BY LOWER(CVRASCII(TITRE)), ANNEE" gives them,
// equal titles and years by film number. The rows are read from the tables by statements of the program's own (a
// database made by an older program may hold an older view), and ordered here by the fold CVRASCII applies, which
// the server would call once per row.
namespace filmlist {

// The films, their directors and their composers, in no order: three scans, no function called per row.
inline constexpr char FilmsSql[] = "select F.NUMFILM, F.TITRE, F.ANN_E ANNEE, C.LIBELLE, F.PAYS, F.CIN_TV DATA "
                                   "from FILM F left join CATEGORIE C on C.NUMCTGIE = F.NUMCTGIE";
inline constexpr char DirectorsSql[] =
    "select R.NUMFILM, R.NUMORDRE, R.NUMGENS, G.ALIAS from REALISATEUR R join GENS G on G.NUMGENS = R.NUMGENS";
inline constexpr char ComposersSql[] =
    "select M.NUMFILM, M.NUMORDRE, M.NUMGENS, G.ALIAS from MUSICIEN M join GENS G on G.NUMGENS = M.NUMGENS";

// A stored title's sort key: its bytes as CVRASCII then LOWER leave them (accented letters folded, "*" and "?" made
// "%" and "_", A to Z lowered), up to its first NUL and at most 255 bytes, CVRASCII's argument being a CSTRING(255).
QByteArray titleKey(QByteArrayView stored);
// Its length, and one byte of it.
qsizetype keyLength(QByteArrayView stored);
unsigned char keyByte(char stored);
// keyByte of every byte, for loops over many.
const unsigned char* keyBytes();
// Two keys in the server's order under character set NONE: byte by byte, the shorter padded with blanks.
int compareTitleKeys(QByteArrayView a, QByteArrayView b);
// The key of a text as the program holds it: titleKey of its Windows-1252 bytes (of its Latin-1 ones when a
// character has no Windows-1252 byte). Written to `out`, which has room for 255 bytes; returns its length.
qsizetype textKeyInto(QStringView text, char* out);
QByteArray textKey(QStringView text);

} // namespace filmlist

// Reads the film list into its memory table, at once or a slice at a time between the events of the user-interface
// thread. A load in slices first reads the films and hands them over in their order, the credits of the screen it
// opens on with them, then reads the other directors and composers and fills them in. A phase during which this
// program committed anything on the connection (a record window saved, the trash bin deleted) runs again, so that
// the rows handed over are never older than the edits that could not be patched into them.
class TFilmListLoader : public TSlicedLoader {
public:
    TFilmListLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, QObject* parent = nullptr);
    ~TFilmListLoader() override;

    // A load reads this many rows at once before it first lets events through, so a small collection is listed
    // before the window's activation ends.
    static constexpr int FirstSliceRows = 4096;
    // Rows at the top and around the current one whose credits come with the rows.
    static constexpr int ScreenRows = 96;

private:
    struct State;
    void begin() override;
    void end() override;
    bool hasState() const override;
    bool advance(bool sliced, bool first) override;
    void readScreenCredits();

    std::unique_ptr<State> m_state;
};
