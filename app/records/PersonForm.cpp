/*
 * Builds, fills and partly saves the window shared by people and technicians, with m_kind choosing
 * labels, limits, data codes and the shared statements. createUpper, createFilmography and
 * createBiography build the controls. loadRecord or refreshRecord must run before fillRow,
 * fillFilmography and fillTags, because those fill the controls only from m_record. checkName,
 * writeRow and saveTags are the save's shared steps: they write through the same PersonStatements
 * and report failures with SaveTexts messages. The head photo lives in Photo, with PhotoChanged
 * deciding whether the save writes it. Drops, drags and mouse entries go through eventFilter and
 * dropEvent, which record a per-kind drop zone before handing files to FilesDropped.
 */
#include "app/records/PersonForm.h"

#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/MainForm.h"
#include "app/core/ScreenCursorGuard.h"
#include "app/records/FilmData.h"
#include "app/records/FilmWrite.h"
#include "app/records/MediaFiles.h"
#include "app/records/NotesEditor.h"
#include "app/records/StringGrid.h"
#include "app/records/TheImageForm.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include <QToolButton>

#include <QAction>
#include <QDate>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace {

// Every failure message in this file goes through here as an error box titled with the
// application's title.
void say(const QString& text)
{
    platform::prompter().error(platform::AppTitle, text);
}

QLabel* caption(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

QLineEdit* lineEdit(const char* name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

QPlainTextEdit* memo(const char* name, int maxHeight, QWidget* parent)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setTabChangesFocus(true);
    m->setMaximumHeight(maxHeight);
    return m;
}

} // namespace

// The window is not deleted when closed, and it accepts drops so shell files reach dropEvent.
TPersonForm::TPersonForm(TMainForm& mainForm, persondata::Kind kind, const QString& settingsSection)
    : TRecordForm(mainForm, settingsSection), m_kind(kind)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAcceptDrops(true);
}

TPersonForm::~TPersonForm() = default;

QString TPersonForm::recordName() const
{
    // Empty until createUpper has built NomGens.
    return NomGens ? NomGens->text().trimmed() : QString();
}

persondata::PersonStatements& TPersonForm::statements()
{
    // One PersonStatements per kind, kept in the data module's WindowStatements under the class
    // name and created on the first call. The static_pointer_cast depends on these two keys never
    // holding anything else.
    const QString key = m_kind == persondata::Kind::Gens ? QStringLiteral("TGensForm") : QStringLiteral("TTechForm");
    std::shared_ptr<void>& shared = DataKadr->WindowStatements[key];
    if (!shared)
        shared =
            std::make_shared<persondata::PersonStatements>(m_kind, DataKadr->Database, DataKadr->TheTmpTransaction);
    return *std::static_pointer_cast<persondata::PersonStatements>(shared);
}

QString& TPersonForm::dropZone()
{
    // Function-local statics: every window of a kind shares one zone, so the last entry in any of
    // them wins.
    static QString gensZone;
    static QString techZone;
    return m_kind == persondata::Kind::Gens ? gensZone : techZone;
}

QSize TPersonForm::FitPicture(const QSize& picture, const QSize& box, bool portrait)
{
    // An empty picture always takes the poster rule, because the portrait ratio would divide by
    // zero. With portrait set, a 100x200 picture in 196x280 has ratio 2, giving min(196,
    // trunc(280/2)) = 140, so the result is 140x280. A 300x150 picture has ratio 0.5, giving 196
    // by min(280, trunc(98.0)) = 98, so the result is 196x98.
    if (!portrait || picture.isEmpty())
        return filmdata::FitPoster(picture, box);
    const double ratio = double(picture.height()) / picture.width();
    if (ratio > 1)
        return {std::min(box.width(), int(std::trunc(box.height() / ratio))), box.height()};
    return {box.width(), std::min(box.height(), int(std::trunc(ratio * box.width())))};
}

// ---- layout

QWidget* TPersonForm::createUpper(const UpperLabels& labels, QPlainTextEdit** pseudos)
{
    auto* upper = new QWidget(this);
    upper->setObjectName(QStringLiteral("PanelHaut"));
    auto* grid = new QGridLayout(upper);
    grid->setContentsMargins(4, 4, 4, 4);
    const bool gens = m_kind == persondata::Kind::Gens;
    // The name's maximum length follows the table of the window's kind.
    NomGens = lineEdit("NomGens", gens ? filmdata::limits::Gens : filmdata::limits::Tech, upper);
    DateNGens = lineEdit("DateNGens", 20, upper);
    DateMGens = lineEdit("DateMGens", 20, upper);
    ObsGens = memo("ObsGens", 70, upper);
    limitPlainText(ObsGens, 2500);
    LesTags = memo("LesTags", 50, upper);
    int row = 0;
    grid->addWidget(caption(labels.name, upper), row, 0);
    grid->addWidget(NomGens, row++, 1, 1, 3);
    grid->addWidget(caption(labels.born, upper), row, 0);
    grid->addWidget(DateNGens, row, 1);
    grid->addWidget(caption(labels.died, upper), row, 2);
    grid->addWidget(DateMGens, row++, 3);
    grid->addWidget(caption(labels.observation, upper), row++, 0, 1, 4);
    grid->addWidget(ObsGens, row++, 0, 1, 4);
    // `row` is captured by reference, so each hinted caption takes the next grid row.
    auto hinted = [&](const QString& text) {
        auto* line = new QHBoxLayout;
        line->addWidget(caption(text, upper));
        line->addWidget(caption(QString::fromUtf8("( à séparer par des ; )"), upper));
        line->addStretch();
        grid->addLayout(line, row++, 0, 1, 4);
    };
    hinted(labels.tags);
    grid->addWidget(LesTags, row++, 0, 1, 4);
    // Only a caller passing a pointer gets the pseudonym memo, which goes under the tags.
    if (pseudos) {
        *pseudos = memo("LesPseudos", 50, upper);
        hinted(QStringLiteral("Pseudo"));
        grid->addWidget(*pseudos, row++, 0, 1, 4);
    }
    // The stretch row sits after the last control and keeps the edits packed at the top.
    grid->setRowStretch(row, 1);

    auto* box = new QFrame(upper);
    box->setObjectName(QStringLiteral("PhotoGensBox"));
    box->setFixedSize(HeadBox);
    // An empty photo still shows where to drop or right-click.
    box->setFrameShape(QFrame::StyledPanel);
    PhotoGens = new QLabel(box);
    PhotoGens->setObjectName(QStringLiteral("PhotoGens"));
    PhotoGens->setScaledContents(true);
    PhotoGens->setGeometry(QRect(QPoint(0, 0), HeadBox));
    PhotoGens->setContextMenuPolicy(Qt::CustomContextMenu);
    // The label refuses drops itself, so drops on the photo reach the window's dropEvent. Its
    // event filter handles entry, dragging and double clicks.
    PhotoGens->setAcceptDrops(false);
    PhotoGens->installEventFilter(this);
    // The photo frame spans every row used above, in the column right of the edits.
    grid->addWidget(box, 0, 4, row + 1, 1, Qt::AlignTop);

    PopAff = new QMenu(this);
    PopAff->setObjectName(QStringLiteral("PopAff"));
    SupAff = PopAff->addAction(gens ? QStringLiteral("Supprimer Photo") : QStringLiteral("Supprimer Affiche"));
    AjoutAff = PopAff->addAction(gens ? QStringLiteral("Remplacer Photo") : QStringLiteral("Remplacer affiche"));
    VisuAff = PopAff->addAction(gens ? QStringLiteral("Visualiser Photo") : QStringLiteral("Visualiser Affiche"));
    SupAff->setObjectName(QStringLiteral("SupAff"));
    AjoutAff->setObjectName(QStringLiteral("AjoutAff"));
    VisuAff->setObjectName(QStringLiteral("VisuAff"));
    connect(SupAff, &QAction::triggered, this, &TPersonForm::SupAffClick);
    connect(AjoutAff, &QAction::triggered, this, &TPersonForm::AjoutAffClick);
    // "Visualiser" runs the same path as a double click on the photo.
    connect(VisuAff, &QAction::triggered, this, [this] { PhotoGensDblClick(); });
    connect(PhotoGens, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopAff->popup(PhotoGens->mapToGlobal(at)); });

    for (QLineEdit* edit : {NomGens, DateNGens, DateMGens}) {
        connect(edit, &QLineEdit::textChanged, this, &TPersonForm::TestChange);
        // Enter moves to the next control.
        connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    }
    for (QPlainTextEdit* m : {ObsGens, LesTags})
        connect(m, &QPlainTextEdit::textChanged, this, &TPersonForm::TestChange);
    // Keys typed in the tag memo are watched so that the save knows the tags were touched.
    LesTags->installEventFilter(this);
    return upper;
}

TStringGrid* TPersonForm::createFilmography(const char* name, const QStringList& headers, const QList<int>& widths)
{
    // The list is read-only with single-row selection; fillFilmography fills its 4 columns.
    auto* list = new TStringGrid(QString::fromLatin1(name), 4);
    list->setHorizontalHeaderLabels(headers);
    list->horizontalHeader()->setVisible(true);
    list->horizontalHeader()->setStretchLastSection(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setColumnWidths(widths);
    return list;
}

NotesEditor* TPersonForm::createBiography(QWidget* page)
{
    const auto window =
        m_kind == persondata::Kind::Gens ? NotesEditor::Window::Person : NotesEditor::Window::Technician;
    auto* editor = new NotesEditor(window, QStringLiteral("Biographie"), page);
    editor->setPrinter(&m_mainForm.Printer);
    // Read when first shown, at the memo's own width: laid out once, not again at the real size.
    editor->setDeferredLoading(true, this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    connect(editor, &NotesEditor::changed, this, &TPersonForm::TestChange);
    connect(editor, &NotesEditor::URLClick, this, &TPersonForm::BiographieURLClick);
    // Filters on the memo and its viewport set the drop zone to "Biographie" when the mouse
    // enters.
    editor->Memo->installEventFilter(this);
    editor->Memo->viewport()->installEventFilter(this);
    return editor;
}

// ---- filling

bool TPersonForm::loadRecord(int n)
{
    // m_number is set even when the load fails, but m_record is replaced only after every read
    // succeeded.
    Loaded = false;
    m_number = n;
    persondata::PersonRecord record;
    if (const auto failure = statements().load(n, record)) {
        say(QStringLiteral("Erreur d execution des requetes !!!\r\nSur ") + failure->query);
        // A failed load lets the window close without asking.
        ClosingAllowed = true;
        return false;
    }
    try {
        // The reads are already in `record`, so a failed commit is ignored.
        DataKadr->TheTmpTransaction.commit();
    } catch (const fb::Error&) {
    }
    m_record = std::move(record);
    return true;
}

bool TPersonForm::refreshRecord()
{
    // refresh writes straight into m_record and replaces only the members it re-reads.
    if (const auto failure = statements().refresh(m_number, m_record)) {
        say(QStringLiteral("Erreur d execution des requetes !!!\r\nSur ") + failure->query);
        return false;
    }
    try {
        DataKadr->TheTmpTransaction.commit();
    } catch (const fb::Error&) {
    }
    return true;
}

void TPersonForm::normalizeMemo(QPlainTextEdit* memo)
{
    QString text = memo->toPlainText().trimmed();
    // "a ; b" becomes "a ; b;"; an empty memo stays empty.
    if (!text.isEmpty() && !text.endsWith(u';'))
        text += u';';
    const LoadingScope loading(*this);
    memo->setPlainText(text);
}

bool TPersonForm::fillRow()
{
    const LoadingScope loading(*this);
    // With no ExtGens row, every control is filled from an empty row.
    const persondata::PersonRow row = m_record.person.value_or(persondata::PersonRow{});
    NomGens->setText(row.alias);
    // Read back from the edit rather than from row.alias, so a name cut to the edit's maximum
    // length still matches when checkName compares.
    LoadedAlias = NomGens->text();
    Biographie->loadNote(row.biographie);
    DateNGens->setText(row.dateN);
    DateMGens->setText(row.dateM);
    ObsGens->setPlainText(row.observation);
    // The three edits take the tag memo's text colour.
    const QColor tagsColor = LesTags->palette().color(QPalette::Text);
    for (QLineEdit* edit : {NomGens, DateNGens, DateMGens}) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Text, tagsColor);
        edit->setPalette(p);
    }
    PhotoChanged = false;
    if (row.photo.isEmpty()) {
        clearHeadPhoto();
        return true;
    }
    // Decoded at the size it is shown at; the picture window decodes it whole from the bytes.
    const TShownPicture shown = loadPictureShown(
        row.photo, [this](const QSize& picture) { return FitPicture(picture, HeadBox) * devicePixelRatio(); });
    // Bytes the window cannot draw stay the photo: the save writes PHOTO only when the user changes it.
    showHeadPhoto(shown.blob, shown.size);
    // False only when the bytes neither decoded nor gave a format. The photo is still kept and
    // shown as empty, and TheK7 is left as it was.
    if (!shown.blob.decoded() && shown.blob.format.isEmpty())
        return false;
    m_mainForm.TheK7->setVisible(true);
    return true;
}

void TPersonForm::showHeadPhoto(const TPictureBlob& picture, const QSize& natural)
{
    Photo = picture;
    // Without a natural size, the decoded image's own size is used.
    PhotoSize = natural.isEmpty() ? picture.image.size() : natural;
    if (!picture.decoded()) {
        // An undecoded photo shows an empty label across the whole box.
        PhotoGens->clear();
        PhotoGens->setGeometry(QRect(QPoint(0, 0), HeadBox));
        return;
    }
    PhotoGens->setPixmap(QPixmap::fromImage(picture.image));
    PhotoGens->setGeometry(QRect(QPoint(0, 0), FitPicture(PhotoSize, HeadBox)));
}

void TPersonForm::clearHeadPhoto()
{
    showHeadPhoto(TPictureBlob{});
}

void TPersonForm::fillFilmography(TStringGrid* list, const std::vector<persondata::JobRow>& rows)
{
    // Only the first row of each film is kept. For rows of film 5 (actor), film 5 (director) and
    // film 7, two grid rows are filled, film 5's from its actor row.
    std::set<int> listed;
    std::vector<const persondata::JobRow*> kept;
    for (const persondata::JobRow& row : rows)
        if (listed.insert(row.numFilm).second)
            kept.push_back(&row);
    list->setRowCount(int(kept.size()));
    list->clearCells();
    for (int i = 0; i < int(kept.size()); ++i) {
        const persondata::JobRow& row = *kept[std::size_t(i)];
        list->setCells(0, i, row.titre);
        // The character (actors), the trade (technicians), else the job code.
        list->setCells(1, i, row.job <= 1 ? row.role : QString::number(row.job));
        list->setCells(2, i, QString::number(row.numFilm));
        // Year 0, a film without a year, leaves the cell blank.
        list->setCells(3, i, row.annee == 0 ? QString() : QString::number(row.annee));
    }
    list->setCurrentCell(0, 0);
}

void TPersonForm::fillTags()
{
    const LoadingScope loading(*this);
    QString text;
    for (const QString& tag : m_record.tags)
        text += tag + QStringLiteral(" ; ");
    LesTags->setPlainText(text);
}

void TPersonForm::applyStoredFont()
{
    const std::optional<StoredFont> stored = storedFont();
    // With no stored font, the controls keep their current font and colours.
    if (!stored)
        return;
    const LoadingScope loading(*this);
    auto apply = [&](QWidget* w) {
        w->setFont(stored->font);
        QPalette p = w->palette();
        p.setColor(QPalette::Text, stored->color);
        w->setPalette(p);
    };
    for (QLineEdit* edit : {NomGens, DateNGens, DateMGens})
        apply(edit);
    for (QPlainTextEdit* m : findChildren<QPlainTextEdit*>())
        apply(m);
    // The lists' rows follow their font.
    for (TStringGrid* list : findChildren<TStringGrid*>())
        if (list->objectName() != QLatin1String("ListeMultiMedia"))
            apply(list);
    // The biography gets the family and point size for its caret.
    if (Biographie)
        Biographie->setCaretFont(stored->font.family(), stored->points);
}

void TPersonForm::ShowBiographyModified(bool modified)
{
    if (Biographie)
        Biographie->ShowModified(modified);
}

void TPersonForm::focusAwayFromEdits()
{
    // The page control's tab bar takes keys without changing the record.
    JvPage1->setFocus(Qt::OtherFocusReason);
}

// ---- the save's shared steps

bool TPersonForm::checkName(const QString& name, const SaveTexts& texts)
{
    // The database lookup runs only for a name that differs from the loaded one, so saving an
    // unchanged name costs no query.
    if (name != LoadedAlias) {
        try {
            if (statements().nameTaken(name, m_number)) {
                say(texts.taken);
                return false;
            }
        } catch (const fb::Error&) {
            // A failed lookup only warns; the save goes on as if the name were free.
            say(texts.takenLookupFailed);
        }
    }
    if (name.isEmpty()) {
        say(texts.noName);
        NomGens->setFocus();
        return false;
    }
    return true;
}

bool TPersonForm::writeRow(const QString& name, const SaveTexts& texts, int films)
{
    persondata::PersonValues values;
    values.alias = name;
    values.dateN = DateNGens->text().trimmed();
    values.dateM = DateMGens->text().trimmed();
    values.observation = ObsGens->toPlainText().trimmed();
    // Today's date is passed as LAST_MODIF, which only people store.
    values.lastModif = platform::clock().today();
    if (PhotoChanged)
        values.photo = Photo.bytes;
    try {
        // A failure in clearing the undo history, reading the note or starting the scratch
        // transaction stops the save before anything is written.
        Biographie->clearUndo();
        values.biographie = Biographie->note();
        DataKadr->TheTmpTransaction.ensureStarted();
    } catch (...) {
        say(QStringLiteral("Erreur Start transaction sur TmpQuery"));
        return false;
    }
    // The memo may not have been loaded yet, because loading is deferred, and an unloaded memo
    // would read as empty.
    Biographie->ensureLoaded();
    const bool hasBiography = !Biographie->Memo->toPlainText().isEmpty();
    // For example, a person with a biography and no photo gets "B". A person with neither,
    // credited in 8 or more films, gets "!".
    values.data = persondata::DataCode(m_kind, hasBiography, !Photo.bytes.isEmpty(), films, 8);
    try {
        statements().update(m_number, values);
    } catch (const fb::Error&) {
        say(texts.updateFailed);
        return false;
    }
    // The flag is cleared only after a successful update, so a failed save writes the photo again
    // next time.
    PhotoChanged = false;
    return true;
}

void TPersonForm::saveTags(const SaveTexts& texts)
{
    // Tags are rewritten only when a key was typed in the memo since the last save; eventFilter
    // sets -1.
    if (LesTagsTag != -1)
        return;
    normalizeMemo(LesTags);
    std::set<int> numbers;
    // The links are rewritten only from a complete list: a tag that could not be read or created leaves them.
    bool complete = true;
    // "a ; b;" gives the names "a" and "b".
    for (const QString& name : persondata::MemoNames(LesTags->toPlainText())) {
        // The tag list is read once per window and then kept across saves.
        if (!m_tagCache) {
            try {
                m_tagCache = statements().tags();
            } catch (const fb::Error&) {
                say(QStringLiteral("Erreur Lecture tag"));
                complete = false;
                break;
            }
        }
        int number = 0;
        // Labels are matched ignoring case, and the first match wins. 0 stands for no match.
        for (const auto& [tag, label] : *m_tagCache) {
            if (label.compare(name, Qt::CaseInsensitive) == 0) {
                number = tag;
                break;
            }
        }
        if (number == 0) {
            try {
                number = statements().createTag(name);
            } catch (const fb::Error&) {
                say(QStringLiteral("Erreur Insert Tag"));
                complete = false;
                break;
            }
            // The new tag joins the cache, so the same name typed twice creates it once. The set
            // of numbers also drops duplicates.
            m_tagCache->emplace_back(number, name);
            platform::prompter().information(platform::AppTitle, QStringLiteral("Creation Tag : \r\n") + name);
        }
        numbers.insert(number);
    }
    // After a read or create failure, the stored links are left untouched.
    if (complete) {
        switch (statements().writeTagLinks(m_number, std::vector<int>(numbers.begin(), numbers.end()))) {
        case persondata::LinkWrite::DeleteFailed:
            say(texts.deleteTagsFailed);
            break;
        case persondata::LinkWrite::InsertFailed:
            say(texts.insertTagsFailed);
            break;
        case persondata::LinkWrite::Ok:
            break;
        }
    }
    // Only people reset the flag. A technician stays at -1, so every later save repeats the tag
    // step.
    if (m_kind == persondata::Kind::Gens)
        LesTagsTag = 0;
    (m_kind == persondata::Kind::Gens ? m_mainForm.TabTagGens : m_mainForm.TabTagTech)->setVisible(true);
}

// ---- head photo

void TPersonForm::SupAffClick()
{
    RemoveHeadPhoto(m_kind == persondata::Kind::Gens
                        ? QString::fromUtf8("Confirmez vous la suppression de la tête de l'artiste")
                        : QString::fromUtf8("Confirmez vous la suppression de la tête de ce technicien"));
}

bool TPersonForm::RemoveHeadPhoto(const QString& question)
{
    // False when there is neither a decoded image nor stored bytes.
    if (!Photo.decoded() && Photo.bytes.isEmpty())
        return false;
    if (!platform::prompter().confirmDeletion(QStringLiteral("Confirmation"), question))
        return false;
    clearHeadPhoto();
    // The save will write the cleared Photo, removing PHOTO from the database.
    PhotoChanged = true;
    setChangeState(true);
    m_mainForm.BtnSave->setEnabled(true);
    m_mainForm.BtnUndo->setEnabled(true);
    m_mainForm.Enregistrer1->setEnabled(true);
    m_mainForm.TrashBin->start();
    return true;
}

void TPersonForm::AjoutAffClick()
{
    const QString filter = QStringLiteral("Tous Fichiers (*);;Images (*.jpg *.bmp *.ico *.emf *.wmf *.png)");
    if (const auto path = mediafiles::chooseFile(filter))
        HeadPhotoFromFile(*path);
}

void TPersonForm::PhotoGensDblClick()
{
    // Only a decoded photo opens. The window gets the stored bytes and format without the image,
    // so it decodes the picture at full size. People reuse their open window; item number -1 ties
    // it to no library entry.
    if (!Photo.decoded())
        return;
    const QString name = NomGens->text();
    PictureWindowOptions options;
    options.caption = QStringLiteral("Photo de ") + name;
    options.entryCaption = name;
    options.pictureName = name;
    options.reuse = m_kind == persondata::Kind::Gens;
    options.sizing = PictureWindowOptions::PictureSize;
    options.unreadableMessage = QStringLiteral("Impossible de lire la photo");
    options.itemNumber = -1;
    OpenPictureWindow(this, TPictureBlob{Photo.bytes, Photo.format, {}}, options);
}

bool TPersonForm::HeadPhotoFromFile(const QString& fileName)
{
    const TPictureBlob picture = mediafiles::loadPictureFile(fileName);
    // PhotoChanged keeps its value, so a stored photo not yet changed is still kept by the save
    // even though none is shown.
    if (!picture.decoded()) {
        // A file that is no picture empties the photo without flagging anything.
        clearHeadPhoto();
        return false;
    }
    showHeadPhoto(picture);
    // A picture with no width is shown but not taken as a change.
    if (picture.image.width() <= 0)
        return false;
    PhotoChanged = true;
    TestChange();
    return true;
}

void TPersonForm::startHeadPhotoDrag()
{
    // There is nothing to drag without a decoded image or bytes.
    if (!Photo.decoded() && Photo.bytes.isEmpty())
        return;
    PhotoGens->setProperty("Tag", m_number);
    PhotoGens->setToolTip(NomGens->text());
    auto* drag = new QDrag(PhotoGens);
    QMimeData* data = pictureMimeData(Photo, NomGens->text());
    const QString kind = m_kind == persondata::Kind::Gens ? QStringLiteral("gens") : QStringLiteral("tech");
    // The payload is the kind and the record number, for example "gens\n42".
    data->setData(HeadPhotoMimeType, (kind + QLatin1Char('\n') + QString::number(m_number)).toUtf8());
    drag->setMimeData(data);
    // The drag cursor shows a 64x64 preview only when the photo was decoded.
    if (Photo.decoded())
        drag->setPixmap(QPixmap::fromImage(Photo.image.scaled(64, 64, Qt::KeepAspectRatio)));
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

// ---- drops and mouse

void TPersonForm::dragEnterEvent(QDragEnterEvent* e)
{
    // Shell files or, when a subclass allows it, the program's own data.
    if (e->mimeData()->hasUrls() || acceptsOwnDrag(e))
        e->acceptProposedAction();
}

void TPersonForm::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasUrls() || acceptsOwnDrag(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TPersonForm::dropEvent(QDropEvent* e)
{
    // The subclass's own-data drop is tried before any file.
    if (ownDrop(e)) {
        e->acceptProposedAction();
        return;
    }
    // Only the first local file is taken; other URLs are skipped. If none is local, the drop is
    // not accepted.
    for (const QUrl& url : e->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        e->acceptProposedAction();
        // Outside drags bring no enter events: the zone is where the drop falls.
        const QPoint at = e->position().toPoint();
        QWidget* under = childAt(at);
        QString& zone = dropZone();
        // The photo or its frame gives "AffGens" and the biography memo gives "Biographie". Any
        // other widget gives its DropZone property, empty when it has none. With nothing under the
        // point, the last entered zone stays.
        if (under && (under == PhotoGens || under == PhotoGens->parentWidget()))
            zone = QStringLiteral("AffGens");
        else if (under && Biographie && Biographie->Memo->isAncestorOf(under))
            zone = QStringLiteral("Biographie");
        else if (under)
            zone = under->property("DropZone").toString();
        FilesDropped(url.toLocalFile());
        // The window is brought forward after a file drop.
        bringForward(&m_mainForm);
        return;
    }
}

bool TPersonForm::eventFilter(QObject* watched, QEvent* e)
{
    // Backspace, Delete or any key producing text marks the tags as touched. This runs before the
    // PhotoGens check.
    if (watched == LesTags && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || !key->text().isEmpty())
            LesTagsTag = -1;
    }
    // Until createUpper has run, every event goes to the base class.
    if (!PhotoGens)
        return TRecordForm::eventFilter(watched, e);
    if (Biographie && (watched == Biographie->Memo || watched == Biographie->Memo->viewport()) &&
        e->type() == QEvent::Enter)
        dropZone() = QStringLiteral("Biographie");
    if (watched == PhotoGens) {
        if (e->type() == QEvent::Enter)
            dropZone() = QStringLiteral("AffGens");
        // Once the tracker reports a drag from the photo, the drag starts and the event is
        // consumed.
        if (m_drag.track(PhotoGens, e)) {
            startHeadPhotoDrag();
            return true;
        }
        if (e->type() == QEvent::MouseButtonDblClick) {
            PhotoGensDblClick();
            return true;
        }
    }
    return TRecordForm::eventFilter(watched, e);
}
