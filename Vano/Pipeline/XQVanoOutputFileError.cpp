/*
 * Builds a batch's problem records, fills in their placeholders when the description is read, and
 * sorts a list of them into groups by heading for display.
 */
#include "Vano/Pipeline/XQVanoOutputFileError.h"

#include <QHash>
#include <algorithm>

XQVanoOutputFileError XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(
    const QString& description, const QString& domain, bool fatal, const XQVanoSourceClipItemPtr& clip,
    const QUrl& destination) {
    XQVanoOutputFileError error;
    error.errorDescription_ = description;
    error.errorDomain_ = domain;
    error.isFatal_ = fatal;
    error.clipItem_ = clip;
    error.destination_ = destination;
    if (clip) error.sourceFile_ = clip->clipURL().toLocalFile();
    return error;
}

QString XQVanoOutputFileError::errorDescription() const {
    QString description = errorDescription_;
    // A null path, left by a missing clip or one whose URL is not a local file, keeps "%source" in
    // the text. An empty path that is not null replaces it with nothing.
    if (!sourceFile_.isNull()) description.replace(QStringLiteral("%source"), sourceFile_);
    if (!destination_.isEmpty()) description.replace(QStringLiteral("%destination"), destination_.toLocalFile());
    return description;
}

bool XQVanoErrorDomainGroup::isEqual(const XQVanoErrorDomainGroup& other) const {
    // A null heading does not even equal itself, so each problem without one gets a group of its
    // own below.
    return !errorDomain_.isNull() && !other.errorDomain_.isNull() && errorDomain_ == other.errorDomain_;
}

size_t XQVanoErrorDomainGroup::hash() const { return qHash(errorDomain_); }

std::vector<XQVanoErrorDomainGroup> XQVanoErrorDomainGroup::groupsForErrors(const XQVanoOutputFileErrors& errors,
                                                                            bool* haveFatalErrors) {
    std::vector<XQVanoErrorDomainGroup> groups;
    bool fatal = false;
    for (const XQVanoOutputFileError& error : errors) {
        XQVanoErrorDomainGroup probe;
        probe.setErrorDomain(error.errorDomain());
        probe.setIsFatal(error.isFatal());
        auto group = std::find(groups.begin(), groups.end(), probe);
        // Growing the vector may move its elements, so the iterator that insert returns is used
        // from here on. Headings A, B, A give group A with two problems, then B with one.
        if (group == groups.end()) group = groups.insert(groups.end(), probe);
        group->errors_.push_back(error);
        fatal = fatal || error.isFatal();
    }
    if (haveFatalErrors) *haveFatalErrors = fatal;
    return groups;
}
