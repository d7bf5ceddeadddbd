#include "seams.h"

#include "platform/application.h"

#include <QCoreApplication>
#include <QTimer>

namespace wltest {

void RuntimeTest::SetUp()
{
    wl::ResetRuntimeForTesting();
    wl::SetMessageBoxPresenter(messages);
    wl::SetSpeechEngineForTesting(speech);
}

void RuntimeTest::TearDown()
{
    wl::ResetRuntimeForTesting();
    wl::SetMessageBoxPresenter(nullptr);
    wl::SetSpeechEngineForTesting(nullptr);
}

void RunLater(std::function<void()> step, int delayMs) { QTimer::singleShot(delayMs, std::move(step)); }

void ProcessEvents() { QCoreApplication::processEvents(); }

} // namespace wltest
