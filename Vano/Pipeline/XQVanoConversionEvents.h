// The file-conversion-completed application event as the pipeline raises it. Events go to one replaceable
// sink, which is the application's event listener unless a test puts a recorder in its place.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

// Keys and status texts of the event's info dictionary.
inline const QString kXQVanoConversionEventStatusKey = QStringLiteral("status");
inline const QString kXQVanoConversionEventSourcePathKey = QStringLiteral("sourcePath");
inline const QString kXQVanoConversionEventDestinationPathKey = QStringLiteral("destinationPath");
inline const QString kXQVanoConversionEventErrorKey = QStringLiteral("error");
inline const QString kXQVanoConversionEventSuccess = QStringLiteral("Success");
inline const QString kXQVanoConversionEventFailed = QStringLiteral("Failed");
inline const QString kXQVanoConversionEventNoError = QStringLiteral("none");

using XQVanoConversionEventCompletion = std::function<void()>;
// Receives every raised event with its info dictionary; it must call the completion once, on any thread.
using XQVanoConversionEventSink = std::function<void(const QVariantMap& info, XQVanoConversionEventCompletion)>;

// Raises the event and returns at once; no error reaches the caller.
void XQVanoTriggerFileConversionCompleted(const QVariantMap& info, XQVanoConversionEventCompletion completion);

// Installs the sink (null restores the application's event listener) and returns the one it replaces.
XQVanoConversionEventSink XQVanoSetFileConversionCompletedSink(XQVanoConversionEventSink sink);

// Calls `handled` once when every event raised so far has been handled (its handlers, such as the user's script
// for the event, have run): at once, on the calling thread, when none is under way; else on the thread that
// handled the last of them. The application waits for this before it quits, so that no event is cut off.
void XQVanoWhenFileConversionEventsHandled(std::function<void()> handled);
