// The film window's save: the window's controls read into the writes of FilmWrite, and the messages of each step.
#include "app/records/FilmForm.h"

#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/records/NotesEditor.h"
#include "app/records/Rtf.h"
#include "app/records/StringGrid.h"
#include "common/fb/Error.h"
#include "common/phonetic/Phonetic.h"
#include "common/text/Cp1252.h"
#include "common/text/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <limits>

namespace {

namespace limits = filmdata::limits;

// Every error message of the save goes through this one box, under the application title, so the
// user always sees the failure of a step.
void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

// Why a media item was not stored: the system's reason in French, then the engine's text.
QString mediaFailureReason(const filmdata::FilmWriter::MediaWrite& written)
{
    // An empty reason leaves only the engine's text. For example, reason "disk full" and message
    // "E1" give the French sentence, "disk full.", a blank line, then "E1".
    QString text;
    if (!written.reason.isEmpty())
        text = QString::fromUtf8("\r\nLa base n'a pas pu l'enregistrer : ") + written.reason + QStringLiteral(".");
    return text + QStringLiteral("\r\n\r\n") + written.message;
}

// StartFailed is shown when writer().startStep() fails, both before a new film is created and
// before the film row is written.
const QString StartFailed = QStringLiteral("Erreur Start transaction sur TmpQuery");
// NothingWritten ends every message of inputProblem, which runs before any write.
const QString NothingWritten = QStringLiteral("\r\nRien n'a été enregistré.");

// Why a text cannot go into a column of `limit` bytes, or nullopt when it can.
std::optional<QString> textProblem(const QString& field, const QString& text, int limit)
{
    // When encoding fails, bad holds the position of the character cp1252::encode could not
    // encode, and the message quotes that character.
    qsizetype bad = -1;
    const std::optional<QByteArray> bytes = cp1252::encode(text, &bad);
    if (!bytes) {
        // A high surrogate starts a two-unit character, so both units are shown rather than half a
        // character.
        const QString character = text.mid(bad, text.at(bad).isHighSurrogate() ? 2 : 1);
        return QStringLiteral("Le champ « %1 » contient un caractère que la base ne peut pas enregistrer : « %2 ».")
                   .arg(field, character) +
               NothingWritten;
    }
    // The limit is compared with the encoded byte count, one byte for each character in this
    // encoding, which is why the message speaks of characters.
    if (bytes->size() > limit)
        return QStringLiteral("Le champ « %1 » dépasse %2 caractères.").arg(field).arg(limit) + NothingWritten;
    return std::nullopt;
}

// An integer typed in an edit: nullopt when it is not one (the save then writes 0).
std::optional<qint64> typedInteger(const QString& text)
{
    // A blank or non-numeric text gives nullopt, so rangeProblem lets it pass and integerOrZero
    // later writes 0.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    if (ok)
        return value;
    // Digits only, but more than a 64-bit integer holds: a number all the same.
    const QString digits = t.startsWith(u'-') || t.startsWith(u'+') ? t.mid(1) : t;
    // Clamping an overlong number to the qint64 limit makes rangeProblem report it as out of range
    // instead of it being saved silently as 0.
    if (!digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return t.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return std::nullopt;
}

// Only a text that is a number and lies outside [low, high] is a problem. For example, "40000" for
// the year range -32768..32767 is refused, while "abc" is accepted.
std::optional<QString> rangeProblem(const QString& field, const QString& text, qint64 low, qint64 high)
{
    const std::optional<qint64> value = typedInteger(text);
    if (value && (*value < low || *value > high))
        return QStringLiteral("Le champ « %1 » ne peut pas valoir %2 (de %3 à %4).")
                   .arg(field, text.trimmed())
                   .arg(low)
                   .arg(high) +
               NothingWritten;
    return std::nullopt;
}

// Values reaching here passed rangeProblem, so a failed toInt only comes from a non-numeric text,
// which becomes 0.
int integerOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// A grid without a role column has a null roleLabel, and its roleLimit of 0 is then never read.
struct GridName {
    const char* label;
    const char* roleLabel;
    int nameLimit;
    int roleLimit;
};

} // namespace

// ---- the pieces

QString TFilmForm::BoxOfficeDigits(const QString& text)
{
    // Keeps only ASCII digits. For example, "1 500 000 €" gives "1500000", and text with no digit
    // gives an empty string.
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

QString TFilmForm::BoxOfficeCurrency(const QString& budget, const QString& recette)
{
    // Returns the trimmed text after the last digit, so "1 500 000 USD" gives "USD". A text with
    // no digit is returned whole, trimmed.
    auto after = [](const QString& text) {
        for (qsizetype i = text.size() - 1; i >= 0; --i)
            if (text[i] >= u'0' && text[i] <= u'9')
                return text.mid(i + 1).trimmed();
        return text.trimmed();
    };
    const QString currency = after(budget);
    // The budget's currency wins; the receipts' currency is used only when the budget has none.
    return currency.isEmpty() ? after(recette) : currency;
}

QString TFilmForm::GroupDigits(const QString& digits)
{
    // Leading zeros are dropped first, so "000" becomes empty and an empty string is returned.
    qsizetype start = 0;
    while (start < digits.size() && digits[start] == u'0')
        ++start;
    const QString significant = digits.mid(start);
    const QChar separator = FormatsLocaux.thousandSeparator;
    QString out;
    for (qsizetype i = 0; i < significant.size(); ++i) {
        // A separator goes before each digit whose remaining count is a multiple of three. For
        // example, "1234567" with a space gives "1 234 567". A null separator gives no grouping.
        if (i > 0 && (significant.size() - i) % 3 == 0 && !separator.isNull())
            out += separator;
        out += significant[i];
    }
    return out;
}

QString TFilmForm::MediaTitle(const TStringGrid* list, int row)
{
    // Both back and forward slashes end the directory part, so only the file name remains.
    QString name = list->cells(0, row);
    const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    name = name.mid(cut + 1);
    // A clash with the column 0 text of another row gets a prefix made of that row's column 1
    // text, its row index and '_'. For example, "C:\img\a.jpg" clashing with row 0, whose column 1
    // is "57", gives "570_a.jpg". The first clashing row decides.
    for (int r = 0; r < list->rowCount(); ++r)
        if (r != row && list->cells(0, r) == name)
            return list->cells(1, r) + QString::number(r) + QLatin1Char('_') + name;
    return name;
}

std::vector<filmdata::CreditInput> TFilmForm::creditRows(const TStringGrid* grid, bool withRole, bool trimRole,
                                                         bool stored)
{
    // The name comes from column 1 and the role from column 4. Rows with a blank name are skipped,
    // but their grid index is kept in row so messages can point at the right line.
    std::vector<filmdata::CreditInput> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QString name = grid->cells(1, r).trimmed();
        if (name.isEmpty())
            continue;
        QString role = withRole ? grid->cells(4, r) : QString();
        if (trimRole)
            role = role.trimmed();
        // Record ids come from cellRecord only when stored is set; otherwise both are 0. The role
        // id is read only for grids with a role column.
        rows.push_back(
            {r, name, role, stored ? grid->cellRecord(1, r) : 0, stored && withRole ? grid->cellRecord(4, r) : 0});
    }
    return rows;
}

filmdata::FilmWriter& TFilmForm::writer()
{
    // All film windows share one FilmWriter under this constant key. It is built on first use with
    // the database and the temporary transaction, and later calls reuse it.
    std::shared_ptr<void>& shared = DataKadr->WindowStatements[QStringLiteral("TFilmForm.write")];
    if (!shared)
        shared = std::make_shared<filmdata::FilmWriter>(DataKadr->Database, DataKadr->TheTmpTransaction);
    return *std::static_pointer_cast<filmdata::FilmWriter>(shared);
}

void TFilmForm::setCaption(const QString& caption)
{
    // A window inside an MDI area takes its title from the sub-window frame, so the caption goes
    // there when one exists.
    if (QMdiSubWindow* sub = subWindow())
        sub->setWindowTitle(caption);
    else
        setWindowTitle(caption);
}

// Every value the save would write, checked before anything is: a text the database cannot hold stops the save
// with nothing written.
std::optional<QString> TFilmForm::inputProblem()
{
    // Each text is trimmed or reduced exactly as rowValues and saveBoxOffice do before writing, so
    // what is checked is what would be written.
    const struct {
        const char* field;
        QString text;
        int limit;
    } texts[] = {
        {"Titre", TitreFilm->text().trimmed(), limits::Titre},
        {"Titre Original", TitreOriginal->text().trimmed(), limits::Titre},
        {"Pays", PaysTournage->text().trimmed(), limits::Pays},
        {"Genre", GenreFilm->currentText().trimmed(), limits::Genre},
        {"Synopsis", Synopsys->toPlainText().trimmed(), limits::Texte},
        {"Notes techniques", NoteTech->toPlainText().trimmed(), limits::Texte},
        {"Budget", BoxOfficeDigits(Budget->text()), limits::Digits},
        {"Recettes", BoxOfficeDigits(Recette->text()), limits::Digits},
        {"Entrées", BoxOfficeDigits(Entrees->text()), limits::Digits},
        {"Budget", BoxOfficeCurrency(Budget->text(), Recette->text()), limits::Currency},
    };
    // Checks stop at the first problem, so only one message is ever shown, in the order of this
    // table.
    for (const auto& t : texts)
        if (auto problem = textProblem(QString::fromUtf8(t.field), t.text, t.limit))
            return problem;
    // The year must fit in a 16-bit signed range, and the duration in int, matching the toInt used
    // by integerOrZero.
    if (auto problem = rangeProblem(QStringLiteral("Année"), Annee->text(), -32768, 32767))
        return problem;
    if (auto problem = rangeProblem(QStringLiteral("Durée"), Duree->text(), std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max()))
        return problem;

    const struct {
        TStringGrid* grid;
        GridName name;
    } grids[] = {
        {RealisateurGrid, {"Réalisateurs", nullptr, limits::Gens, 0}},
        {CompositeurGrid, {"Compositeurs", nullptr, limits::Gens, 0}},
        {ScenaristeGrid, {"Scénaristes", nullptr, limits::Gens, 0}},
        {DialogueGrid, {"Dialoguistes", nullptr, limits::Gens, 0}},
        {ProducteurGrid, {"Producteurs", nullptr, limits::Gens, 0}},
        {DistributeurGrid, {"Distributeurs", nullptr, limits::Distri, 0}},
        {ListeActeurGrid, {"Acteurs", "Personnages", limits::Gens, limits::Role}},
        {ListeTech, {"Techniciens", "Métiers", limits::Tech, limits::Metier}},
    };
    for (const auto& g : grids) {
        // Only a grid whose tag is -1 is checked here; grids with any other tag are skipped.
        if (g.grid->tag != -1)
            continue;
        const bool withRole = g.name.roleLabel != nullptr;
        // Only the technicians' roles are trimmed, as the last argument of creditRows shows.
        // Messages give one-based line numbers.
        for (const filmdata::CreditInput& row : creditRows(g.grid, withRole, g.grid == ListeTech)) {
            const QString where = QStringLiteral(", ligne %1").arg(row.row + 1);
            if (auto problem = textProblem(QString::fromUtf8(g.name.label) + where, row.name, g.name.nameLimit))
                return problem;
            if (withRole)
                if (auto problem = textProblem(QString::fromUtf8(g.name.roleLabel) + where, row.role, g.name.roleLimit))
                    return problem;
        }
    }
    // Tags are checked under the same LesTagsTag == -1 condition that SaveFilm uses before
    // saveTags. The label quotes at most the first 20 characters of the tag.
    if (LesTagsTag == -1)
        for (const QString& tag : TagNames(LesTags->toPlainText()))
            if (auto problem = textProblem(QStringLiteral("Tags (%1)").arg(tag.left(20)), tag, limits::Tag))
                return problem;

    const struct {
        TStringGrid* list;
        const char* label;
    } media[] = {{ListeMultimedia, "Photos"}, {ListeVideo, "Vidéos"}, {ListeFichierDiv, "Fichiers"}};
    for (const auto& m : media) {
        if (m.list->tag != -1)
            continue;
        // A "0" in column 1 marks a row not stored yet, the same test saveMedia uses. The title
        // checked is the one MediaTitle will produce for the write.
        for (int r = 0; r < m.list->rowCount(); ++r)
            if (m.list->cells(1, r) == QLatin1String("0"))
                if (auto problem = textProblem(QString::fromUtf8(m.label) + QStringLiteral(", ligne %1").arg(r + 1),
                                               MediaTitle(m.list, r), limits::Media))
                    return problem;
    }
    return std::nullopt;
}

// ---- the save

bool TFilmForm::SaveFilm()
{
    // A film that failed to load is never saved, so the database keeps its stored values.
    if (!Loaded) {
        platform::prompter().warning(platform::AppTitle,
                                     QStringLiteral("Le film N° %1 n'a pas pu être lu : il ne peut pas être "
                                                    "sauvegardé.")
                                         .arg(FilmNumber));
        return false;
    }
    // The save reads every control: the pages never shown are built first, as loaded.
    ensureAllPages();
    // Loaded and DataKadr are tested again once the pages are built, before any control is read.
    if (!Loaded || !DataKadr)
        return false;
    if (const std::optional<QString> problem = inputProblem()) {
        say(*problem);
        return false;
    }

    // A blank country skips the question. If the lookup throws, the save stops with nothing
    // written.
    const QString country = PaysTournage->text();
    if (!country.isEmpty()) {
        bool used = true;
        try {
            used = writer().countryUsed(country);
        } catch (const fb::Error& e) {
            say(e.message());
            return false;
        }
        // used starts true, so only a successful lookup that finds the country unused asks the
        // user to confirm a new country.
        if (!used && !platform::prompter().askYesNo(QStringLiteral("Confirmation"),
                                                    QStringLiteral("Vous allez créer un nouveau Pays!!!.\r\nPays = ") +
                                                        country + QStringLiteral("\r\nContinuer?")))
            return false;
    }

    // The wait cursor lasts until this function returns, on every path.
    ScreenCursorGuard busy(Qt::WaitCursor);
    pressListAllButton("TListeFilmForm");

    // Every failure after this point restores the normal caption, replacing the progress text, and
    // returns false.
    auto stopped = [this] {
        setCaption(QStringLiteral("Modification du Film N° : %1 (FilmForm)").arg(FilmNumber));
        return false;
    };
    // A film number of 0 means the film is new. It must be created first, because every later
    // write needs its number.
    if (FilmNumber == 0 && !saveNewFilm())
        return stopped();

    QString cinTv;
    // saveFilmRow fills cinTv, which patchFilmList writes into the DATA column of the list.
    if (!saveFilmRow(cinTv))
        return stopped();
    patchFilmList(cinTv);

    // clean is passed to saveCredits and saveTags by reference. A false value after them keeps the
    // window unsaved even when the media step succeeds.
    bool clean = true;
    setCaption(QStringLiteral("Mise a jour artistes du Film N° : %1 (FilmForm) .....").arg(FilmNumber));
    if (!saveCredits(clean))
        return stopped();
    setCaption(QStringLiteral("Mise à jour des Tags du Film N° : %1 (FilmForm) ......").arg(FilmNumber));
    if (LesTagsTag == -1)
        saveTags(clean);
    setCaption(QStringLiteral("Modification des donées Box Office du Film N° : %1 (FilmForm) ......").arg(FilmNumber));
    saveBoxOffice();
    setCaption(QStringLiteral("Insertion des multimedia du Film N° : %1 (FilmForm) ......").arg(FilmNumber));
    if (!saveMedia(cinTv))
        return stopped();
    // A grid that could not be written keeps its old rows: the window stays unsaved so that it can be saved again.
    if (!clean)
        return stopped();

    // Only a fully clean save clears the dirty state and the modified flags, and disables the save
    // and undo commands.
    ClosingAllowed = true;
    Dirty = false;
    setTag(0);
    Observation->document()->setModified(false);
    ShowNotesModified(false);
    m_mainForm.BtnSave->setEnabled(false);
    m_mainForm.BtnUndo->setEnabled(false);
    m_mainForm.Enregistrer1->setEnabled(false);
    setCaption(QStringLiteral("Modification du Film N° : %1 (FilmForm)").arg(FilmNumber));
    return true;
}

bool TFilmForm::saveNewFilm()
{
    const QString title = TitreFilm->text().trimmed();
    // An empty or blank title stops the creation before any transaction is started.
    if (title.isEmpty()) {
        say(QStringLiteral("Eh Oh, il me faut au moins\r\nun titre pour le Film!!!"));
        TitreFilm->setFocus();
        return false;
    }
    if (!writer().startStep()) {
        say(StartFailed);
        return false;
    }
    try {
        // The title and its phonetic key are passed to createFilm. On an engine error FilmNumber
        // goes back to 0, so a later save tries the creation again.
        FilmNumber = writer().createFilm(title, phonetic::TitlePhoneticKey(title));
    } catch (const fb::Error&) {
        FilmNumber = 0;
        say(QStringLiteral("Ah peut pas créer le Film"));
        return false;
    }
    const int n = FilmNumber;
    setCaption(QStringLiteral("Mise a jour données du Film N° : %1 (FilmForm)......").arg(n));
    DataKadr->TheNbFilm.close();
    TMemoryTable& films = DataKadr->MListeFilm;
    if (films.isOpen()) {
        // The new film is shown whatever letter the list was filtered on.
        films.clearFilter();
        // The new row holds only the number and the title. The other list columns are filled by
        // patchFilmList after the film row is written.
        InsertAtPrefixPosition(films, QStringLiteral("TITRE"), title,
                               {{QStringLiteral("NUMFILM"), n}, {QStringLiteral("TITRE"), title}});
    }
    // The menu entry uses the untrimmed title followed by the number in parentheses.
    const QString entry = TitreFilm->text() + QStringLiteral(" (%1)").arg(n);
    RecentMenuItem = m_mainForm.AddRecent(entry, n);
    registerInWindowMenu(m_mainForm, m_mainForm.FichesFilms1, entry);
    OpenedNumber = n;
    DataKadr->NumFilmCourant = n;
    return true;
}

filmdata::FilmRowValues TFilmForm::rowValues()
{
    filmdata::FilmRowValues v;
    v.titre = TitreFilm->text().trimmed();
    v.theSoundex = phonetic::TitlePhoneticKey(v.titre);
    v.synopsys = Synopsys->toPlainText().trimmed();
    // Blanks alone are no synopsis.
    v.hasSynopsis = !v.synopsys.isEmpty();
    v.noteTech = NoteTech->toPlainText().trimmed();
    Observation->document()->clearUndoRedoStacks();
    TitreRoman->document()->clearUndoRedoStacks();
    v.observation = Notes->note();
    // coupCoeur counts the checked boxes. For example, three of five checked gives 3.
    for (QCheckBox* box : JvgCheckBox)
        v.coupCoeur += box->isChecked() ? 1 : 0;
    v.titreOri = TitreOriginal->text().trimmed();
    // Shown read-only, the text keeps its stored value.
    if (!RomanReadOnly) {
        // The rich text is serialized as compact RTF and measured in RTF characters, not visible
        // text. When it is over the limit, titreRoman keeps its default and the rest of the film
        // is still saved.
        const QString roman = QString::fromLatin1(rtf::write(*TitreRoman->document(), rtf::Layout::Compact)).trimmed();
        if (roman.size() <= filmdata::limits::Roman)
            v.titreRoman = roman;
        else
            say(QStringLiteral("Le champ « Script d'origine » est trop long pour être enregistré "
                               "(%1 caractères de texte enrichi, %2 au plus).\r\n"
                               "Il garde sa valeur enregistrée ; le reste du film est enregistré.")
                    .arg(roman.size())
                    .arg(filmdata::limits::Roman));
    }
    v.pays = PaysTournage->text().trimmed();
    // DateVersIso returns "Erreur Date" for an invalid date, and then prod keeps its default. An
    // empty result gives a null QDate.
    const QString release = text::DateVersIso(
        Prod->text().trimmed(), text::dateFormatFromPattern(FormatsLocaux.shortDateFormat), platform::clock().today());
    if (release == QLatin1String("Erreur Date"))
        say(QStringLiteral("La date de Sortie en salles n'est pas valide\r\nEt ne sera pas enregistrée !!!"));
    else
        v.prod = release.isEmpty() ? QDate() : QDate::fromString(release, QStringLiteral("yyyy-MM-dd"));
    // A poster file not stored yet has no number: the one linked so far stays until the media step links it.
    if (!PosterPending)
        v.numAff = std::max(PosterNumber, 0);
    v.annee = integerOrZero(Annee->text());
    v.duree = integerOrZero(Duree->text());
    v.lastModif = platform::clock().today();
    v.genre = GenreFilm->currentText().trimmed();

    return v;
}

bool TFilmForm::saveFilmRow(QString& cinTv)
{
    // Each step opens its own transaction through startStep. A failure here stops the save after a
    // new film may already have been created.
    if (!writer().startStep()) {
        say(StartFailed);
        return false;
    }
    const filmdata::FilmRowValues v = rowValues();
    const filmdata::FilmWriter::FilmRowWrite written = writer().writeFilmRow(FilmNumber, v);
    using Stage = filmdata::FilmWriter::FilmRowWrite::Stage;
    // A genre failure and an update failure each stop the save with their own message; cinTv is
    // then left untouched.
    if (written.failedAt == Stage::Genre) {
        say(QStringLiteral("Creation de la categorie :\r\n") + v.genre + QStringLiteral(" impossible"));
        return false;
    }
    if (written.failedAt == Stage::Update) {
        say(QStringLiteral("Ah peut pas modifier le Film"));
        return false;
    }
    cinTv = written.cinTv;
    return true;
}

void TFilmForm::patchFilmList(const QString& cinTv)
{
    TMemoryTable& films = DataKadr->MListeFilm;
    if (!films.isOpen())
        return;
    // The filter is cleared so that the film's row is found even when it is hidden, and it is
    // restored afterwards.
    const auto filter = films.filter();
    if (filter)
        films.clearFilter();
    const int numField = films.fieldIndex(QStringLiteral("NUMFILM"));
    for (int row = 0; row < films.rowCount(); ++row) {
        // Only the first row with this film number is updated. The director and composer columns
        // take the first row of their grids.
        if (films.value(row, numField).toInt() != FilmNumber)
            continue;
        const std::pair<const char*, QString> values[] = {
            {"LIBELLE", GenreFilm->currentText()},
            {"TITRE", TitreFilm->text()},
            {"REALISATEUR", RealisateurGrid->cells(1, 0)},
            {"COMPOSITEUR", CompositeurGrid->cells(1, 0)},
            {"ANNEE", Annee->text()},
            {"PAYS", PaysTournage->text()},
            {"DATA", cinTv},
        };
        for (const auto& [field, value] : values)
            films.setValue(row, QString::fromLatin1(field), value);
        break;
    }
    if (filter)
        films.setFilter(filter);
}

// ---- box office and media

void TFilmForm::saveBoxOffice()
{
    const QString budget = BoxOfficeDigits(Budget->text());
    const QString recette = BoxOfficeDigits(Recette->text());
    const QString entree = BoxOfficeDigits(Entrees->text());
    const QString currency = BoxOfficeCurrency(Budget->text(), Recette->text());
    // A box office failure is reported but does not stop the save; the edits are reformatted all
    // the same.
    switch (writer().writeBoxOffice(FilmNumber, budget, recette, entree, currency)) {
    case filmdata::FilmWriter::BoxOfficeWrite::DeleteFailed:
        say(QStringLiteral("Erreur suppression données BoxOffice"));
        break;
    case filmdata::FilmWriter::BoxOfficeWrite::InsertFailed:
        say(QStringLiteral("Erreur Sauvegarde Données Box Office"));
        break;
    case filmdata::FilmWriter::BoxOfficeWrite::Ok:
        break;
    }
    // m_loading is raised while the edits are rewritten and then restored to its previous value,
    // not simply cleared.
    const bool wasLoading = std::exchange(m_loading, true);
    // Empty digits give an empty edit. Otherwise, for example, budget "1500000" and currency "$"
    // show as "1 500 000 $", while the entries get no currency.
    auto shown = [&](const QString& digits, bool withCurrency) {
        if (digits.isEmpty())
            return QString();
        const QString grouped = GroupDigits(digits);
        return withCurrency ? grouped + QLatin1Char(' ') + currency : grouped;
    };
    Budget->setText(shown(budget, true));
    Recette->setText(shown(recette, true));
    Entrees->setText(shown(entree, false));
    m_loading = wasLoading;
}

bool TFilmForm::saveMedia(QString& cinTv)
{
    const struct {
        TStringGrid* list;
        bool photos;
        const char* content;
        const char* link;
    } lists[] = {
        {ListeMultimedia, true, "Erreur Insertion Image :\r\n", "Erreur Affectation Photo :\r\n"},
        {ListeVideo, false, "Erreur Insertion Video :\r\n", "Erreur Affectation Video :\r\n"},
        {ListeFichierDiv, false, "Erreur Insertion Fichier :\r\n", "Erreur Affectation Fichier :\r\n"},
    };
    for (const auto& l : lists) {
        TStringGrid* list = l.list;
        if (list->tag != -1)
            continue;
        // Rows are written one by one. A failure stops the save, while rows already written keep
        // their new number in column 1 and are not stored again on the next save.
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->cells(1, row) != QLatin1String("0"))
                continue;
            const QString title = MediaTitle(list, row);
            const QString path = list->cells(0, row);
            QFile file(path);
            // A file that cannot be opened or fully read stops the save before anything is written
            // for that row.
            if (!file.open(QIODevice::ReadOnly)) {
                say(QStringLiteral("Impossible de lire le fichier :\r\n") + path + QStringLiteral("\r\n") +
                    file.errorString());
                return false;
            }
            const QByteArray content = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                say(QStringLiteral("Impossible de lire le fichier :\r\n") + path + QStringLiteral("\r\n") +
                    file.errorString());
                return false;
            }
            // Only a marked row of the photos list becomes the poster.
            const bool poster = l.photos && list->rowMarked(row);
            const filmdata::FilmWriter::MediaWrite written =
                writer().writeMedia(FilmNumber, content, title, list->cells(2, row), poster);
            using Stage = filmdata::FilmWriter::MediaWrite::Stage;
            switch (written.failedAt) {
            case Stage::None:
                break;
            case Stage::Content:
                say(QString::fromUtf8(l.content) + title + mediaFailureReason(written));
                return false;
            case Stage::Link:
                say(QString::fromUtf8(l.link) + title + mediaFailureReason(written));
                return false;
            case Stage::Poster:
                say(QStringLiteral("Erreur Insertion Affiche :\r\n") + title + mediaFailureReason(written));
                return false;
            }
            // Column 1 gets the stored number, so the row no longer matches "0". Column 0 gets the
            // title, and column 3 the size.
            list->setCells(1, row, QString::number(written.numXtra));
            list->setCells(0, row, title);
            list->setCells(3, row, MediaSizeText(content.size()));
            // Storing the poster unmarks its row, records its number, clears PosterPending and
            // recomputes the list code with the poster present, then patches the list again.
            if (poster) {
                list->setRowMarked(row, false);
                PosterNumber = written.numXtra;
                PosterPending = false;
                cinTv = filmdata::FilmDataCode(!Synopsys->toPlainText().trimmed().isEmpty(), true);
                patchFilmList(cinTv);
            }
        }
        // The tag is reset only after every row of this list has been written without error.
        list->tag = 0;
    }
    return true;
}
