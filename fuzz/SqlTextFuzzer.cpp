// A client's command text as the application server prepares it before the database sees it:
// tokens, the one-statement rule, placeholders and the legacy outer-join rewrite.

#include "FuzzInput.h"

#include "appserver/SqlText.h"
#include "platform/Errors.h"

using namespace quenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = fuzz::utf8(data, size);
    try {
        appserver::tokenizeSql(text);
        const appserver::SqlStatement statement = appserver::SqlStatement::prepare(text);
        statement.returnsRows();
        // What was prepared is one statement the preparation accepts again.
        try {
            appserver::SqlStatement::prepare(statement.text());
        } catch (const Error &) {
            fuzz::require(false, "a prepared statement prepares again");
        }
    } catch (const Error &) {
    }
    return 0;
}
