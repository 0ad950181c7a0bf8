// Pre-flight problems of a batch and their grouping by heading for the problems sheet. A problem's heading
// (errorDomain) starts with "❗️" when it is fatal and "⚠️" when it is a warning; its description may hold
// the placeholders "%source" and "%destination", which the getter fills in.
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoOutputFileError {
public:
    XQVanoOutputFileError() = default;

    // A problem; with a clip, sourceFile is the path of the clip's URL.
    static XQVanoOutputFileError errorWithDescriptionDomainFatalClipDestination(const QString& description,
                                                                                const QString& domain, bool fatal,
                                                                                const XQVanoSourceClipItemPtr& clip,
                                                                                const QUrl& destination);

    // The batch must not run.
    bool isFatal() const { return isFatal_; }
    void setIsFatal(bool fatal) { isFatal_ = fatal; }
    QString sourceFile() const { return sourceFile_; }
    void setSourceFile(const QString& path) { sourceFile_ = path; }
    // The stored description with every "%source" replaced by sourceFile (when set), then every
    // "%destination" by the destination's path (when set).
    QString errorDescription() const;
    void setErrorDescription(const QString& description) { errorDescription_ = description; }
    // The heading, with its leading sign.
    QString errorDomain() const { return errorDomain_; }
    void setErrorDomain(const QString& domain) { errorDomain_ = domain; }
    XQVanoSourceClipItemPtr clipItem() const { return clipItem_; }
    void setClipItem(const XQVanoSourceClipItemPtr& clip) { clipItem_ = clip; }
    QUrl destination() const { return destination_; }
    void setDestination(const QUrl& destination) { destination_ = destination; }

private:
    bool isFatal_ = false;
    QString sourceFile_;
    QString errorDescription_;
    QString errorDomain_;
    XQVanoSourceClipItemPtr clipItem_;
    QUrl destination_;
};

using XQVanoOutputFileErrors = std::vector<XQVanoOutputFileError>;

// One heading of the problems sheet with the problems under it, in the order they were found. Groups are
// equal when their headings are (two groups without a heading never are) and hash by heading.
class XQVanoErrorDomainGroup {
public:
    XQVanoErrorDomainGroup() = default;

    QString errorDomain() const { return errorDomain_; }
    void setErrorDomain(const QString& domain) { errorDomain_ = domain; }
    bool isFatal() const { return isFatal_; }
    void setIsFatal(bool fatal) { isFatal_ = fatal; }
    const XQVanoOutputFileErrors& errors() const { return errors_; }
    void setErrors(const XQVanoOutputFileErrors& errors) { errors_ = errors; }

    bool isEqual(const XQVanoErrorDomainGroup& other) const;
    bool operator==(const XQVanoErrorDomainGroup& other) const { return isEqual(other); }
    size_t hash() const;

    // The problems grouped by heading, groups in the order their headings first appear. A group is as fatal
    // as its first problem; haveFatalErrors (when given) tells whether any problem at all is fatal.
    static std::vector<XQVanoErrorDomainGroup> groupsForErrors(const XQVanoOutputFileErrors& errors,
                                                               bool* haveFatalErrors = nullptr);

private:
    QString errorDomain_;
    bool isFatal_ = false;
    XQVanoOutputFileErrors errors_;
};
