// Styled text as a list of runs, the form in which templates and errors are handed to views for drawing.
// A run is literal text or a token (drawn as a token by the views), with an optional foreground colour. A token
// run keeps the key it stands for beside the text it shows, so the runs can be written back as a template.
#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

struct XQTextRun {
    enum class Kind { text, token };

    Kind kind = Kind::text;
    QString text;
    QColor foregroundColor;   // invalid: the view's own colour
    QString key = QString();  // a token's key; empty for text and for tokens made without one

    bool operator==(const XQTextRun&) const = default;
};

class XQAttributedString {
public:
    XQAttributedString() = default;
    // One text run; nothing for empty text.
    explicit XQAttributedString(const QString& text, const QColor& foregroundColor = QColor());
    // One token run showing the text, standing for the key.
    static XQAttributedString token(const QString& text, const QString& key = QString());

    // Appends the runs. A text run joins a preceding text run of the same colour, as attribute runs of equal
    // attributes do; tokens stay runs of their own, and empty text adds nothing.
    void append(const XQAttributedString& other);
    void appendText(const QString& text, const QColor& foregroundColor = QColor());

    const QList<XQTextRun>& runs() const { return runs_; }
    // The text of every run, in order.
    QString string() const;
    bool isEmpty() const { return runs_.isEmpty(); }

    bool operator==(const XQAttributedString&) const = default;

private:
    void appendRun(const XQTextRun& run);

    QList<XQTextRun> runs_;
};

Q_DECLARE_METATYPE(XQAttributedString)
