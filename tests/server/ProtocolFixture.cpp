/*
 * Builds the JSON texts and world data that tests send as finished runs, and picks string fields
 * out of replies. A run's text is made first and then wrapped by the world data, which repeats its
 * score and time.
 */
#include "ProtocolFixture.h"

#include <rapidjson/document.h>

#include "protocol/StampData.h"

std::string ProtocolFixture::runText(int score, int timeMs) {
    StampData* run = StampData::create();
    run->addConfigStamp(true, false, false);
    for (int i = 0; i < 20; ++i) {
        const float t = 0.1f * static_cast<float>(i);
        run->addStateStamp(t, b2Vec2(1.0f, 2.0f), b2Vec2(0.5f, -0.5f), 0.25f);
    }
    run->addRopeStamp(0.5f, b2Vec2(1.0f, 1.0f), b2Vec2(2.0f, 5.0f));
    run->addStarStamp(0.2f, StampData::StarStamp::Created, "star_0_B");
    const float last = static_cast<float>(timeMs) / 1000.0f;
    for (int i = 0; i < score; ++i) {
        // Spreads the scores evenly, the last exactly at timeMs: 3 points in 90000 ms fall at 30,
        // 60 and 90 s, each grabbed half a second earlier. A score of 0 skips the loop, so nothing
        // divides by zero.
        const float point = last * static_cast<float>(i + 1) / static_cast<float>(score);
        run->addStarStamp(point - 0.5f, StampData::StarStamp::Grabbed, "star_0_B");
        run->addStarStamp(point, StampData::StarStamp::Scored, "B");
    }
    return run->toJsonText();
}

UserWorldData* ProtocolFixture::world(int level, int score, int timeMs, int rating, const std::string& json) {
    UserWorldData* data = UserWorldData::create();
    data->setLevel(level);
    data->setScore(score);
    data->setTime(timeMs);
    data->setRating(rating);
    data->setVersion(1);
    data->setWorldDataJson(json);
    return data;
}

std::string ProtocolFixture::field(const std::string& json, const char* key) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    // The order matters: RapidJSON's operator[] asserts on a missing member.
    if (!document.IsObject() || !document.HasMember(key) || !document[key].IsString()) return {};
    return document[key].GetString();
}
