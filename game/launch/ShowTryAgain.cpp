/*
 * Shows one fixed message in a bubble at the centre of the visible area, whatever the notification
 * carries.
 */
#include "game/launch/ShowTryAgain.h"

#include "engine/app/Director.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"

void ShowTryAgain::execute(Notification*) {
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Vec2 origin = engine::Director::getInstance()->getVisibleOrigin();
    // The origin is added because the visible area may not begin at zero: origin y 40 and height
    // 960 give 520.
    BubbleWidget::create(engine::Vec2(origin.x + visible.width * 0.5f, origin.y + visible.height * 0.5f),
                         TextUtil::getInstance()->makeText("ZRK,err,try_again"));
}
