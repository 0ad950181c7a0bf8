// The shell service over child processes: each call spawns its own child with a minimal environment (only
// PATH) and reads both of its pipes while it runs, so a child that prints a lot never blocks.
#pragma once

#include "TLVSystemServicesInjection/Services/ShellService.h"

namespace TLVSystemServicesInjection {

class Shell : public ShellService {
public:
    using ShellService::execute;

    ShellOutput execute(const QString& command, const ShellLogger& log) override;
    ShellOutput task(const QString& launchPath, const QStringList& arguments, const ShellLogger& log) override;

    // The child's PATH for an inherited one: "/usr/local/bin" and "/opt/homebrew/bin" first, then the
    // inherited folders, then the system folders the inherited value lacks. Entries that are empty or
    // relative (they would name the current folder) are left out, and each folder appears once.
    static QString childSearchPath(const QString& inherited);

    // The arguments bash is started with: "-c" in front unless the first already is "-c". Other programs
    // get the caller's arguments unchanged.
    static QStringList childArguments(const QString& launchPath, const QStringList& arguments);
};

}  // namespace TLVSystemServicesInjection
