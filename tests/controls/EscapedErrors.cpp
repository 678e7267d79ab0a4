// An error that escapes a control's event handler goes to the application's error event, which
// would show a modal message box and stall a headless test. Here it fails the running test instead.

#include "platform/Application.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace {

class FailOnEscapedErrors final : public ::testing::Environment {
public:
    void SetUp() override {
        quenza::Application::instance().setErrorHandler([](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const quenza::Error &e) {
                ADD_FAILURE() << "error escaped a handler: " << e.message().toStdString();
            } catch (...) {
                ADD_FAILURE() << "an unknown error escaped a handler";
            }
        });
    }
    void TearDown() override { quenza::Application::instance().setErrorHandler({}); }
};

[[maybe_unused]] const auto *const installed = ::testing::AddGlobalTestEnvironment(new FailOnEscapedErrors);

} // namespace
