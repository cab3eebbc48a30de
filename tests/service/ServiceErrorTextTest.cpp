/*
 * Checks that ReportServiceError shows a service error description in exactly one message box,
 * whose text must equal EscapeHtmlText of the description, markup and already-escaped entities
 * included.
 */
#include "core/HtmlEscape.h"
#include "service/RestResponse.h"
#include "service/ServiceCall.h"
#include "tests/support/service/ServiceTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceErrorText, ReachesTheMessageBoxEscaped)
{
    SeamRecorder recorder;
    RestResponse response;
    response.error = 4001;
    response.errorDescription = u"Denied <a href=\"http://evil.example/\">here</a> &lt;b&gt;";
    ReportServiceError(1033, response);
    const auto boxes = recorder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, EscapeHtmlText(response.errorDescription));
}

}  // namespace
