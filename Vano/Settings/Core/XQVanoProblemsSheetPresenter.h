// What the window's batch start asks of the problems sheet: show the pre-flight's problems over the window and
// learn whether the batch goes on. The settings pane's widgets implement it; the window's core only calls it.
#pragma once

#include <functional>

#include "Vano/Pipeline/XQVanoOutputFileError.h"

class XQVanoProblemsSheetPresenter {
public:
    static constexpr int continueReturnCode = 1;
    static constexpr int cancelReturnCode = 0;

    virtual ~XQVanoProblemsSheetPresenter() = default;
    // A critical request for the user's attention, lasting until the program is active.
    virtual void requestUserAttention() = 0;
    // Calls the completion once, on the main thread, with continueReturnCode or cancelReturnCode.
    virtual void beginProblemsSheet(const XQVanoOutputFileErrors& errors, std::function<void(int)> completion) = 0;
};
