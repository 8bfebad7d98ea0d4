// loading_title_test.cpp - the window's title during a long load: when it shows, what it says,
// and the start-up's loads reporting through it on the headless backend's clock.
#include "app/loading_title.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/build_info.h"
#include "test_support.h"

namespace {

const std::string title = "Tarvok v" TARVOK_VERSION;

TEST(LoadingTitleTest, ShowsAfterHalfASecondOncePerPercent) {
    struct Step {
        double done;
        uint32_t now;
        const char* shown;  // null: the title stays as it is
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a short load shows nothing", 1000, {{0.0, 1000, nullptr}, {0.9, 1499, nullptr}}},
        {"from half a second on, each new percent",
         1000,
         {{0.3, 1200, nullptr},
          {0.4, 1500, "loading 40 %"},
          {0.404, 1600, nullptr},
          {0.409, 1700, nullptr},
          {0.42, 1800, "loading 42 %"},
          {1.0, 1900, "loading 100 %"},
          {1.0, 2000, nullptr}}},
        {"shares outside 0 to 1 are the nearer end", 0,
         {{-0.5, 600, "loading 0 %"}, {nan, 700, nullptr}, {7.0, 800, "loading 100 %"}}},
        {"the clock's wrap is no long load", 0xFFFFFF00u,
         {{0.1, 0xFFFFFFF0u, nullptr}, {0.2, 0x00000010u, nullptr},
          {0.6, 0x00000100u, "loading 60 %"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingTitle loading;
        loading.start(title.c_str(), c.start);
        EXPECT_FALSE(loading.shown());
        bool anyShown = false;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.now);
            const char* shown = loading.update(step.done, step.now);
            if (step.shown == nullptr) {
                EXPECT_EQ(shown, nullptr) << shown;
            } else {
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(std::string(shown), title + " - " + step.shown);
            }
            anyShown = anyShown || step.shown != nullptr;
            EXPECT_EQ(loading.shown(), anyShown);
        }
    }
}

// Through the start-up, with a clock that moves on at every read: the patch and the
// level-of-detail loads both show percents that only grow (the patches' rows and octree report
// often, the level of detail's one read of this small map once), and the window's own title
// comes back; with a clock that stands still, the title is never touched.
class LoadingTitleStartUpTest : public StartUpTest {};

TEST_F(LoadingTitleStartUpTest, LongLoadsShowTheirProgressThenTheTitle) {
    writeFile("options.txt", "320 240 500 24 0");
    writeFile("h.raw", std::string(129 * 129, '\x09'));
    writeFile("t.tga", tgafixtures::header(2, 2, 2, 24) + std::string(2 * 2 * 3, '\0'));
    struct Case {
        const char* scene;
        uint32_t clockStep;
        size_t percentsShown;  // at least
    };
    const Case cases[] = {
        {"h.raw 129 129 2 t.tga", 20, 10},
        {"h.raw 129 129 2 t.tga lod=1", 300, 2},
        {"h.raw 129 129 2 t.tga", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + ", clock step " + std::to_string(c.clockStep));
        resetCoreGlobals();
        testplatform::reset();
        writeFile("scene.txt", c.scene);
        testplatform::setClockStep(c.clockStep);
        testplatform::setOnEmptyLook([](int) { testplatform::queueClose(); });
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        EXPECT_TRUE(testplatform::messageBoxes().empty());
        std::vector<int> percents;
        std::vector<std::string> plain;
        const std::string loading = "setTitle '" + title + " - loading ";
        for (const std::string& call : testplatform::calls()) {
            if (call.rfind(loading, 0) == 0) {
                percents.push_back(std::stoi(call.substr(loading.size())));
                EXPECT_TRUE(plain.empty()) << "a loading title after the plain one";
            } else if (call.rfind("setTitle", 0) == 0) {
                plain.push_back(call);
            }
        }
        if (c.percentsShown == 0) {
            EXPECT_TRUE(percents.empty());
            EXPECT_TRUE(plain.empty());
            continue;
        }
        ASSERT_GE(percents.size(), c.percentsShown);
        for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
        EXPECT_EQ(percents.back(), 100);
        EXPECT_EQ(plain, std::vector<std::string>{"setTitle '" + title + "'"});
    }
}

}  // namespace
