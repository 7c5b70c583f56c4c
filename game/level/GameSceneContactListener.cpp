/*
 * Passes the start and end of each contact in the physics world to the racers, looking both up
 * anew every time, so a missing hero or enemy is skipped.
 */
#include "game/level/GameSceneContactListener.h"

#include "game/level/Enemy.h"
#include "game/level/LevelWorld.h"
#include "game/level/Hero.h"

void GameSceneContactListener::BeginContact(b2Contact* contact) {
    if (Hero* hero = _layer->getHero()) hero->beginContact(contact);
    if (Enemy* enemy = _layer->getEnemy()) enemy->beginContact(contact);
}

void GameSceneContactListener::EndContact(b2Contact* contact) {
    if (Hero* hero = _layer->getHero()) hero->endContact(contact);
    if (Enemy* enemy = _layer->getEnemy()) enemy->endContact(contact);
}
