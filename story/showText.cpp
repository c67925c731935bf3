/*
 * Picks a level's caption and types it out in a sequence; level 2 also shows its second objective
 * and the GUI before typing starts.
 */
#include "story/showText.hpp"

#include "mission/GameManager.hpp"
#include "mission/LevelShapes.hpp"
#include "platform/core/Engine.hpp"

const char* showText::captionFor(int level)
{
    switch (level) {
    case 2: return "The person in the car dont wear the Seat belt go and Guide him...";
    case 3:
    case 11: return "sit on your vehicle and chase the overspeed person...";
    default: return "Follow the map to Giude the person who cross the road a while ago about traffic Rules...";
    }
}

void showText::start()
{
    const int level = GM->Level;
    // Set before Typing() starts, since that loops over this member across its waits.
    statement = captionFor(level);
    if (level == 2) {
        kelbrook::secondObjective(*GM).setActive(true);
        GM->GUIOn();
    }
    startSequence("Typing", Typing());
}

kb::Sequence showText::Typing()
{
    for (char c : statement) {
        Result->text += c;
        co_await kb::waitSeconds(kSecondsPerCharacter);
        GM->playAudio();
    }
    // Comes after the last character's wait: 50 characters take 50 * 0.13 = 6.5 seconds.
    gameObject().child(0).setActive(true);
}
