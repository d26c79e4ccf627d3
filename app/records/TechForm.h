#pragma once

#include "app/records/PersonForm.h"

// The technician window: name, dates, observations, tags, head photo and biography, with the films worked on and
// in which trade. One window per technician, found again by class and number; no window-menu or recent entry.
class TTechForm : public TPersonForm {
    Q_OBJECT
public:
    explicit TTechForm(TMainForm& mainForm);
    ~TTechForm() override;

    // Brings the window of technician n forward (next to the opener), or creates, loads and shows one; the
    // biography page first when asked (the search results), else the filmography; opened from the film's credits, no
    // edit has the focus. nullptr when nothing opened.
    static TTechForm* OpenTechWindow(int n, QWidget* opener, bool biographyFirst, bool fromFilm = false);
    static void registerOpeners(TMainForm& mainForm);
    // The window's size as designed, until a size is stored.
    static constexpr QSize DesignSize{760, 640};

    bool LoadTech(int n);
    void CancelChanges() override;
    bool Save() override { return SaveTech(); }
    bool SaveTech();
    void applySharedCommands(TMainForm& mainForm) override; // FormActivate

    int TechNumber() const { return m_number; }

    void ListeFilmoGridDblClick();
    void BiographieURLClick(const QString& link, Qt::MouseButton button) override;

    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;

protected:
    QString closeQuestion() const override;
    bool saveBeforeClose() override { return SaveTech(); }
    void closed() override;
    void FilesDropped(const QString& file) override;

private:
    void FormCreate();
    void fillFilmography();

    bool m_skipNextRefresh = false;
};
