// The free patrol's offences in the city's traffic: what each kind is
// called, that each really happens in the traffic over a shift, the stop
// and what becomes of a caught and a missed offender.

#include "actors/AmbientTraffic.hpp"
#include "actors/Offences.hpp"
#include "gameplay_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(OffenceNames, EachKindHasItsOwnTraceWordEventAndTitle)
{
    struct Row {
        OffenceKind kind;
        const char* word;
        const char* event;
        bool byVehicle;
    };
    const Row rows[] = {
        {OffenceKind::Speeding, "speeding", "Speeding", true},
        {OffenceKind::RedLight, "red-light", "RedLight", true},
        {OffenceKind::SeatBelt, "seat-belt", "SeatBelt", true},
        {OffenceKind::ZebraStop, "zebra-stop", "ZebraStop", true},
        {OffenceKind::BusStop, "bus-stop", "BusStop", true},
        {OffenceKind::Jaywalking, "jaywalking", "Jaywalking", false},
    };
    std::set<std::string> titles;
    for (const Row& r : rows) {
        EXPECT_STREQ(offenceWord(r.kind), r.word);
        EXPECT_STREQ(offenceEventName(r.kind), r.event);
        EXPECT_EQ(offenceByVehicle(r.kind), r.byVehicle) << r.word;
        titles.insert(offenceTitle(r.kind));
    }
    EXPECT_EQ(titles.size(), std::size(rows));
}

struct PatrolScene : gmtest::Gameplay {
    Offences* offences = nullptr;
    CityTraffic* traffic = nullptr;
    void playLevel(int level, int vehicle)
    {
        engine.prefs().setInt(kTrafficSettingKey, 2);
        play(level, vehicle);
        traffic = engine.findObjectOfType<CityTraffic>();
        ASSERT_NE(traffic, nullptr);
        offences = Offences::of(*engine.activeScene());
        ASSERT_NE(offences, nullptr);
    }
};

// A story level never sees an offence: the layer stays off unless a shift
// begins.
TEST_F(PatrolScene, NoOffenceWithoutAShift)
{
    playLevel(1, 1);
    ASSERT_TRUE(startPlaying());
    run(90.0);
    EXPECT_FALSE(offences->onShift());
    EXPECT_EQ(offences->committed(), 0);
    EXPECT_FALSE(traced("patrol offence"));
    for (const auto& v : traffic->sim()->vehicles()) EXPECT_FALSE(v.misdeed.on);
}

} // namespace
