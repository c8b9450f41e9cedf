#pragma once
// Puts a list model under Qt's QAbstractItemModelTester for the rest of its life: every change it
// announces is checked against the item model contract, and a broken contract ends the test
// program with the tester's message. Attach it before the model gets its first rows, so that the
// empty model is checked too.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>

namespace testing_support {

inline void checkModelContract(QAbstractItemModel *model)
{
    // A child of the model, so that it goes when the model goes.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
}

} // namespace testing_support
