#pragma once

// A text entry with a hint, and an error text under it on a few lines: one line (an address, a
// link, a password) or a box that grows with its text between a least and a most number of lines
// (a pasted message) and scrolls beyond that.

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace talvix {

class EntryField : public QWidget {
    Q_OBJECT
public:
    // What the text is, for the keyboard (and, for a secret, the echo).
    enum class Keyboard { Text, Email, Secret };

    // One line; Enter emits submitted().
    explicit EntryField(const QString& hint = {}, QWidget* parent = nullptr);
    // Several lines, growing from `minLines` to `maxLines`; Enter starts a new line.
    EntryField(const QString& hint, int minLines, int maxLines, QWidget* parent = nullptr);

    bool growing() const { return m_box != nullptr; }

    QString text() const;
    void setText(const QString& text);
    void clear();
    bool isEmpty() const;

    void setHint(const QString& hint);
    QString hint() const;

    void setKeyboard(Keyboard keyboard);
    // Less inner space, for a field in a row of buttons.
    void setDense(bool dense);

    // The error under the field; an empty text shows none. It is cut to errorLines() lines. The
    // field drops it by itself when the user edits the text or moves the cursor.
    void setError(const QString& error);
    QString error() const { return m_error; }
    // The error as shown now (cut with an ellipsis when it needs more lines).
    QString shownError() const;
    void setErrorLines(int lines);
    int errorLines() const { return m_errorLines; }

    // A growing field: the lines its box shows now (between the least and the most).
    int shownLines() const { return m_lines; }

    // The editor, for focus, the cursor and tests.
    QLineEdit* line() const { return m_line; }
    QPlainTextEdit* box() const { return m_box; }
    QWidget* editor() const;

signals:
    // The text changed or the cursor moved.
    void edited();
    // The user changed the text (not setText or clear).
    void textEdited();
    // Enter in a one-line field.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(QWidget* editor);
    void onEdited();
    void restyle();
    void fitLines();
    void cutError();

    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_box = nullptr;
    QLabel* m_errorLabel = nullptr;
    QString m_error;
    int m_errorLines = 3;
    int m_minLines = 1;
    int m_maxLines = 1;
    int m_lines = 1;
    bool m_dense = false;
    bool m_settingText = false;
};

} // namespace talvix
