/*
 * Holds the table of search menu commands and runs them. Each row names the main window's action,
 * where the value comes from, which typed text is accepted, the target and kind searched, the
 * result window's code, and how the text becomes the value. registerSearchCommands connects each
 * action to run with a pointer into the static table, which stays valid for the whole program. run
 * dispatches on the input: the list and rating dialogs take over the search themselves, and the
 * other inputs end in FindOrCreateSearch with the value valueOf computes.
 */
#include "app/lists/SearchCommands.h"

#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/lists/ListeExtractForm.h"
#include "app/lists/SearchByForm.h"
#include "app/lists/SearchDataForm.h"
#include "app/lists/SearchNoteForm.h"
#include "common/phonetic/Phonetic.h"
#include "common/text/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"

#include <QAction>

namespace search::commands {

namespace {

using T = search::Target;
using M = TMainForm;
// Short aliases keep each row of the table readable on one or two lines.
constexpr Input P = Input::Prompt, L = Input::ListDialog, N = Input::None;
constexpr Accept NE = Accept::NotEmpty, NB = Accept::NotBlank, A = Accept::Always;

// clang-format off
const Command Commands[] = {
    {&M::itreOriginal1, "itreOriginal1Click", P, "Recherche Film par titre", "Titre :", NE, T::Films, "TITRE_ORI", 70},
    {&M::TitreSouundex, "TitreSouundexClick", P, "Recherche Film Phonetique", "Titre :", NE, T::Films, "TITRE_SOUNDEX",
     140, Transform::Phonetic},
    {&M::Anne1, "Anne1Click", P, "Recherche Film par année de Sortie en France", "Année :", NE, T::Films, "ANNEE", 80},
    {&M::Pays1, "Pays1Click", P, "Recherche Film par Pays", "Pays :", NE, T::Films, "PAYS", 90},
    {&M::SearchByGenre, "SearchByGenreClick", L, "Recherche de Film par Genre (SearchByForm)", "Genre : ", A, T::Films,
     "CATEGORIE", 10},
    {&M::SearchByTag, "SearchByTagClick", L, "Recherche de Film par Tag (SearchByForm)", "Tag : ", A, T::Films,
     "TAG_FILM", 20},
    {&M::SearchByDistri, "SearchByDistriClick", L, "Recherche de Film par Distributeurs (SearchByForm)",
     "Distributeurs : ", A, T::Films, "DISTRIBUTEUR", 30},
    {&M::ParSortieHebdomadaire1, "ParSortieHebdomadaire1Click", P, "Recherche Film par Sortie Hebdomadaire",
     "Jour de sortie", NB, T::Films, "SORTIEHEBDO", 110, Transform::Week},
    {&M::PArNotation1, "PArNotation1Click", Input::Rating, "", "", A, T::Films, "NOTE", TSearchNoteForm::NoteTag},
    {&M::Script1, "Script1Click", P, "Recherche Film par Script", "Partie du Script :", NE, T::Films, "TITREROMAN",
     120},
    {&M::EnSavoirplus1, "EnSavoirplus1Click", P, "Recherche Film par \"En savoir plus...\"", "Mot clé :", NE,
     T::Films, "OBSERVATION", 120},
    {&M::SearchName, "SearchNameClick", P, "Recherche Artiste par Nom", "Nom :", NB, T::Gens, "GENS", 90},
    {&M::SearchActeurs, "SearchActeursClick", N, "", "", A, T::Gens, "ACTEUR", 120},
    {&M::SearchProd, "SearchProdClick", N, "", "", A, T::Gens, "PRODUCTEUR", 40},
    {&M::SearchRea, "SearchReaClick", N, "", "", A, T::Gens, "REALISATEUR", 50},
    {&M::SearchCom, "SearchComClick", N, "", "", A, T::Gens, "MUSICIEN", 70},
    {&M::SearchSce, "SearchSceClick", N, "", "", A, T::Gens, "SCENARISTE", 60},
    {&M::SearchDia, "SearchDiaClick", N, "", "", A, T::Gens, "DIALOGUISTE", 80},
    {&M::SearchGensByTag, "SearchGensByTagClick", L, "Recherche d'Artistes par Tag (SearchByForm)", "Tag : ", A,
     T::Gens, "TAG_GENS", 110},
    {&M::SearchTechByJob, "SearchTechByJobClick", L, "Recherche d'Artistes par Métiers Techniques (SearchByForm)",
     "Job : ", A, T::Tech, "METIERS_TECH", 130},
    {&M::SearchGensByRecomp, "SearchGensByRecompClick", P, "Recherche Artiste par Récompence Spéciale", "Mot(s) :",
     NB, T::Gens, "OBSERVATION", 140},
    {&M::SearchGensBybio, "SearchGensBybioClick", P, "Recherche Artiste par Biographies", "Mot(s) :", NB, T::Gens,
     "BIO", 150},
    {&M::SearchGensByData, "SearchGensByDataClick", Input::Data, "", "", A, T::Gens, "DATA", 160},
    {&M::ListeGensDateN, "ListeGensDateNClick", N, "", "", A, T::Gens, "DATE_N", 170, Transform::Fixed,
     "Date Naiss."},
    {&M::ListeGensDateM, "ListeGensDateMClick", N, "", "", A, T::Gens, "DATE_M", 180, Transform::Fixed,
     "Date Décès"},
    {&M::Personnages1, "Personnages1Click", P, "Recherche Artiste par Personnage", "Nom :", NB, T::Gens,
     "PERSONNAGE", 190},
};
// clang-format on

bool accepted(Accept accept, const QString& typed)
{
    // NotEmpty lets a text of only spaces through and NotBlank does not: "  " passes the first and
    // fails the second.
    switch (accept) {
    case Accept::NotEmpty:
        return !typed.isEmpty();
    case Accept::NotBlank:
        return !typed.trimmed().isEmpty();
    case Accept::Always:
        return true;
    }
    // Reached only for a value outside the enumeration, which stops the command.
    return false;
}

// The value searched for a typed text; nullopt stops the command (its message shown).
std::optional<QString> valueOf(const Command& c, const QString& typed)
{
    switch (c.transform) {
    case Transform::Typed:
        return typed;
    case Transform::Phonetic:
        return phonetic::TitlePhoneticKey(typed);
    case Transform::Week: {
        // The typed day is read with the local short date format, and today's date is passed to
        // the parser as well.
        const std::optional<QDate> day = text::ParseTypedDate(
            typed, text::dateFormatFromPattern(FormatsLocaux.shortDateFormat), platform::clock().today());
        // An unreadable date shows a message and searches nothing.
        if (!day) {
            platform::prompter().information(platform::AppTitle, QStringLiteral("Erreur Date"));
            return std::nullopt;
        }
        return search::weekValue(*day);
    }
    case Transform::Fixed:
        // fixedValue defaults to an empty string, so a Fixed command without one searches an empty
        // value.
        return QString::fromUtf8(c.fixedValue);
    }
    return std::nullopt;
}

} // namespace

std::span<const Command> table()
{
    return Commands;
}

void run(TMainForm& mainForm, const Command& c)
{
    // The kind is plain ASCII, while captions and labels are read as UTF-8 because they carry
    // accents.
    const QString kind = QString::fromLatin1(c.kind);
    switch (c.input) {
    case Input::ListDialog:
        // The dialog runs its own search when its button is used, so its return value is not
        // needed here.
        TSearchByForm::OpenFromMainForm(mainForm, c.code, kind, QString::fromUtf8(c.caption),
                                        QString::fromUtf8(c.label));
        return;
    case Input::Rating:
        TSearchNoteForm::OpenFromMainForm(mainForm);
        return;
    case Input::Data:
        // A dialog closed without "Rechercher" searches nothing.
        if (const std::optional<QString> flag = TSearchDataForm::ChooseFlag(&mainForm))
            FindOrCreateSearch(c.target, kind, c.code, *flag);
        return;
    case Input::None:
        // Commands without input pass an empty text: Typed ones search an empty value, and Fixed
        // ones (DATE_N, DATE_M) search their fixed label.
        if (const std::optional<QString> value = valueOf(c, QString()))
            FindOrCreateSearch(c.target, kind, c.code, *value);
        return;
    case Input::Prompt: {
        // A cancelled prompt is an empty text.
        const QString typed = platform::prompter()
                                  .input(QString::fromUtf8(c.caption), QString::fromUtf8(c.label), QString())
                                  .value_or(QString());
        // A text that fails its Accept rule stops the command without a message.
        if (!accepted(c.accept, typed))
            return;
        if (const std::optional<QString> value = valueOf(c, typed))
            FindOrCreateSearch(c.target, kind, c.code, *value);
        return;
    }
    }
}

} // namespace search::commands

void registerSearchCommands(TMainForm& mainForm)
{
    for (const search::commands::Command& c : search::commands::table()) {
        TMainForm* frame = &mainForm;
        // The lambda captures pointers: the main window outlives its own connections, and the
        // command lives in the static table.
        const search::commands::Command* command = &c;
        // The action is read through the member pointer at registration, so the main window's
        // actions must already exist; the connection ends with the main window, its context
        // object.
        QObject::connect(mainForm.*c.action, &QAction::triggered, &mainForm,
                         [frame, command] { search::commands::run(*frame, *command); });
    }
}
