/*
 * Puts one of two editors, a line or a box, behind the same calls; the constructor fixes which,
 * and the other pointer stays null. Edits and cursor moves from either reach onEdited(), which
 * drops the error before it reports the change. restyle() builds the editor's whole look from the
 * dense flag, the error and the echo mode, then makes a box measure its height again. The error
 * text is cut on its own path, whenever the text, its line limit or its label's size changes.
 */
#include "kit/entry_field.h"

#include "kit/app_theme.h"
#include "kit/plain_label.h"
#include "kit/talvix_style.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace talvix {

EntryField::EntryField(const QString& hint, QWidget* parent) : QWidget(parent) {
    m_line = new QLineEdit;
    m_line->setPlaceholderText(hint);
    connect(m_line, &QLineEdit::textChanged, this, &EntryField::onEdited);
    connect(m_line, &QLineEdit::cursorPositionChanged, this, &EntryField::onEdited);
    connect(m_line, &QLineEdit::textEdited, this, &EntryField::textEdited);
    connect(m_line, &QLineEdit::returnPressed, this, &EntryField::submitted);
    build(m_line);
}

EntryField::EntryField(const QString& hint, int minLines, int maxLines, QWidget* parent) : QWidget(parent) {
    // The bounds are put in order for the clamp in fitLines(): 0 and 0 become 1 and 1, 5 and 2
    // become 5 and 5.
    m_minLines = std::max(1, minLines);
    m_maxLines = std::max(m_minLines, maxLines);
    m_lines = m_minLines;
    m_box = new QPlainTextEdit;
    m_box->setPlaceholderText(hint);
    m_box->setTabChangesFocus(true);
    m_box->setInputMethodHints(Qt::ImhMultiLine);
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_box, &QPlainTextEdit::textChanged, this, [this] {
        onEdited();
        // QPlainTextEdit has no signal for user edits alone, so setText() raises a flag that mutes
        // this one.
        if (!m_settingText)
            emit textEdited();
        fitLines();
    });
    connect(m_box, &QPlainTextEdit::cursorPositionChanged, this, &EntryField::onEdited);
    // A new width wraps the text anew.
    connect(m_box->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &EntryField::fitLines);
    build(m_box);
    fitLines();
}

void EntryField::build(QWidget* editor) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(editor);
    // hint() reads the editor's placeholder, so the constructors set that before they call
    // build().
    editor->setAccessibleName(hint());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(editor);
    m_errorLabel = plainLabel({}, 12, QFont::Normal, {}, true);
    followThemeColour(m_errorLabel, &ShieldColors::danger);
    m_errorLabel->hide();
    // The cut depends on the label's width, so eventFilter() repeats it on each resize of the
    // label.
    m_errorLabel->installEventFilter(this);
    column->addWidget(m_errorLabel);
    connect(&AppTheme::instance(), &AppTheme::changed, this, &EntryField::restyle);
    restyle();
}

QWidget* EntryField::editor() const {
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_box);
}

QString EntryField::text() const {
    return m_line ? m_line->text() : m_box->toPlainText();
}

void EntryField::setText(const QString& text) {
    // Only the box needs the flag, as QLineEdit::textEdited stays silent on setText(). New text
    // still passes through onEdited() and drops an error, so set the text first and its error
    // after.
    m_settingText = true;
    if (m_line)
        m_line->setText(text);
    else
        m_box->setPlainText(text);
    m_settingText = false;
}

void EntryField::clear() {
    setText({});
}

bool EntryField::isEmpty() const {
    return m_line ? m_line->text().isEmpty() : m_box->document()->isEmpty();
}

void EntryField::setHint(const QString& hint) {
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_box->setPlaceholderText(hint);
    editor()->setAccessibleName(hint);
}

QString EntryField::hint() const {
    return m_line ? m_line->placeholderText() : m_box->placeholderText();
}

void EntryField::setKeyboard(Keyboard keyboard) {
    if (!m_line) // a box is always a plain multi-line text
        return;
    switch (keyboard) {
    case Keyboard::Text:
        m_line->setEchoMode(QLineEdit::Normal);
        m_line->setInputMethodHints(Qt::ImhNone);
        break;
    case Keyboard::Email:
        m_line->setEchoMode(QLineEdit::Normal);
        m_line->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                    Qt::ImhNoPredictiveText);
        break;
    case Keyboard::Secret:
        m_line->setEchoMode(QLineEdit::Password);
        m_line->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                                    Qt::ImhNoPredictiveText);
        break;
    }
    // The password character follows the echo mode, so the look is built after the switch.
    restyle();
}

void EntryField::setDense(bool dense) {
    if (dense == m_dense)
        return;
    m_dense = dense;
    restyle();
}

void EntryField::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    m_errorLabel->setVisible(!error.isEmpty());
    cutError();
    restyle();
}

QString EntryField::shownError() const {
    return m_error.isEmpty() ? QString() : m_errorLabel->text();
}

void EntryField::setErrorLines(int lines) {
    m_errorLines = std::max(1, lines);
    cutError();
}

void EntryField::onEdited() {
    if (!m_error.isEmpty())
        setError({});
    emit edited();
}

void EntryField::restyle() {
    // Starting from a fresh look is what removes the red border once the error is gone.
    WidgetLook look;
    if (m_dense) {
        look.padding = QMargins(10, 5, 10, 5);
        look.focusPadding = QMargins(9, 4, 9, 4);
    }
    if (!m_error.isEmpty())
        look.border = shield().danger;
    if (m_line && m_line->echoMode() == QLineEdit::Password)
        look.passwordCharacter = 0x2022;
    TalvixStyle::setLook(editor(), look);
    if (m_box) {
        // Zero is below any clamped count, so fitLines() cannot return early here.
        m_lines = 0; // the padding may have changed: size the box again
        fitLines();
    }
}

void EntryField::fitLines() {
    // Resizes of a one-line field arrive here too.
    if (!m_box)
        return;
    // Only the first lines count: a long paste is not walked on every key.
    QTextDocument* document = m_box->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid() && lines < m_maxLines; block = block.next()) {
        layout->blockBoundingRect(block); // lays the block out when it is not yet
        lines += std::max(1, block.lineCount());
    }
    // With bounds 2 and 5, a single line gives 2, and a block wrapped to nine lines gives 5 while
    // the box scrolls.
    lines = std::clamp(lines, m_minLines, m_maxLines);
    if (lines == m_lines)
        return;
    // Stored before the height changes: the resize that follows can call back here and must find
    // the count settled.
    m_lines = lines;
    m_box->ensurePolished();
    const double lineHeight = QFontMetricsF(m_box->font()).lineSpacing();
    const QMargins margins = m_box->contentsMargins();
    const int chrome = 2 * m_box->frameWidth() + margins.top() + margins.bottom();
    // With a line spacing of 16, a document margin of 4, a frame of 1 and no contents margins, 3
    // lines give 48 + 8 + 2 = 58 px.
    m_box->setFixedHeight(int(std::ceil(lines * lineHeight + 2 * document->documentMargin())) + chrome);
}

void EntryField::cutError() {
    if (m_error.isEmpty()) {
        m_errorLabel->clear();
        return;
    }
    const int width = m_errorLabel->width();
    QString shown = m_error;
    // Without a width there is nothing to measure against: the whole error is set, and the label's
    // resize cuts it later.
    if (width > 0) {
        QTextLayout layout(m_error, m_errorLabel->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        int lastStart = 0;
        bool more = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // One line past the limit is created just to learn that text is left over. With a
            // limit of 3, the fourth line sets `more` while lastStart still points at the third.
            if (lines == m_errorLines) {
                more = true;
                break;
            }
            lastStart = line.textStart();
            ++lines;
        }
        layout.endLayout();
        if (more) {
            // The last allowed line is given all the remaining text, not just its own words, so
            // that the ellipsis falls where the width runs out.
            const QString rest = m_error.mid(lastStart).simplified();
            shown = m_error.left(lastStart) +
                    QFontMetrics(m_errorLabel->font()).elidedText(rest, Qt::ElideRight, width);
        }
    }
    // New text can resize the label and lead back here; the comparison ends that cycle once the
    // cut is stable.
    if (m_errorLabel->text() != shown) {
        m_errorLabel->setText(shown);
        // Cut while being laid out: the rows around the field must take the new height too.
        updateGeometry();
    }
}

bool EntryField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_errorLabel && event->type() == QEvent::Resize)
        cutError();
    return QWidget::eventFilter(watched, event);
}

void EntryField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLines();
}

} // namespace talvix
