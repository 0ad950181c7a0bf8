// A row of the progress list: one entry (a file conversion or other work), the whole list's width and 37
// points high. For now only its place in the list; what it shows of its entry comes with the batch run.
#pragma once

#include "Vano/MainWindow/Core/XQVanoCollectionItemViewController.h"

class XQVanoProgressItemViewController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    XQVanoProgressItemViewController();
};
