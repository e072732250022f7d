/*
 * Checks through one table which texts count as web addresses, and that the form meant for showing
 * drops the user and password from them but leaves other texts as they are.
 */
#include "deckcvt/base/ztWebAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(WebAddress, OnlyHttpAndHttpsAddressesAreWebAddressesAndShowNoPassword)
{
    const struct {
        std::string text;
        bool web;
        std::string shown;
    } cases[] = {
        {"http://host/a.ppt", true, "http://host/a.ppt"},
        {"HTTPS://Host/a.ppt", true, "HTTPS://Host/a.ppt"},
        {"hTtP://user:pw@host:8080/a.ppt?x=1", true, "hTtP://host:8080/a.ppt?x=1"},
        {"https://user@host/a@b.ppt", true, "https://host/a@b.ppt"},
        {"https://u:p@ss@host/x", true, "https://host/x"},
        {"http://host/a.ppt?mail=a@b", true, "http://host/a.ppt?mail=a@b"},
        {"http://user:pw@host?q", true, "http://host?q"},
        {"httpdocs/*.ppt", false, "httpdocs/*.ppt"},
        {"HTTP2 overview.ppt", false, "HTTP2 overview.ppt"},
        {"http:x.ppt", false, "http:x.ppt"},
        {"http:/host/a.ppt", false, "http:/host/a.ppt"},
        {"ftp://user:pw@host/a.ppt", false, "ftp://user:pw@host/a.ppt"},
        {"/in/http://host/a.ppt", false, "/in/http://host/a.ppt"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
        EXPECT_EQ(ShownAddress(c.text), c.shown) << c.text;
    }
}

} // namespace
