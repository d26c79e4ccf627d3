#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class TMainForm;

// Picks a star rating and lists the films with that rating. A small tool window made once: closing it only hides it.
class TSearchNoteForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int NoteTag = 600;

    explicit TSearchNoteForm(QWidget* parent = nullptr);

    int tag() const { return NoteTag; }

    QLabel* Label1;
    std::array<QCheckBox*, 5> JvgCheckBox; // JvgCheckBox1 to JvgCheckBox5: stars 1 to 5
    QPushButton* TheBtn;

    // The rating to search (TheBtn's Tag): 0 until a star is clicked.
    int rating() const { return m_rating; }

    void JvgCheckBox1Click(int star, bool selected);
    void TheBtnClick();
    void FormActivate();

    // The main window's rating command: the dialog made once, shown again next to the main window.
    static TSearchNoteForm* OpenFromMainForm(TMainForm& mainForm);

protected:
    bool event(QEvent* e) override;

private:
    int m_rating = 0;
};
