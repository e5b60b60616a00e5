#pragma once

#include <gtest/gtest.h>

#include "core/pause.h"
#include "platforms/platform_catalogue.h"
#include "sites/toutiao_site.h"
#include "sites/virtual_display.h"
#include "support/app_dir.h"

namespace sites {

// A visible browser on an Xvfb display of its own, pauses scaled down, and the Toutiao stand-in.
class VisibleToutiaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(display.display().isEmpty()) << "Xvfb did not start";
        core::set_pause_scale_for_tests(0.05);
    }
    void TearDown() override { core::set_pause_scale_for_tests(1); }

    // Starts the stand-in and points the program's Toutiao address at it; configure the site before.
    void start_site() {
        site.start();
        app.write_hosts(site.base());
    }
    QString home() const { return site.base() + QStringLiteral("/profile_v4/index"); }

    VirtualDisplay display;
    test_support::TestAppDir app;
    ToutiaoSite site;
};

}  // namespace sites
