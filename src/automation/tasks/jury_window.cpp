#include "automation/tasks/jury_window.h"

#include "automation/tasks/jury_votes.h"
#include "automation/task_switch.h"
#include "platform/dialogs.h"
#include "shell/globals.h"
#include "shell/log_box.h"
#include "web/json_text.h"

namespace {
const TaskSwitch& vote_switch() { return task_switch(SwitchId::jury_auto_vote); }
}  // namespace

const std::vector<ControlSpec>& jury_window_layout() {
    using K = ControlKind;
    static const std::vector<ControlSpec> layout = {
        {JuryRole::jury_status_label, K::Label, "风纪委员状态：检查中", 0, 16, 13, 192, 32},
        {JuryRole::jury_apply_button, K::Button, "加入风纪", 0, 16, 48, 72, 24},
        {JuryRole::jury_vote_button, K::Button, "开启投票", 0, 16, 80, 72, 24},
        {JuryRole::jury_requirement_label, K::Label, "要求：1.主站等级≥4 2.90天内无违规 3.实名认证", 0, 94, 45, 306, 32},
        {JuryRole::jury_vote_rule_label, K::Label, "目前仅所有票皆投违规删除", 0, 94, 76, 306, 32},
    };
    return layout;
}

JuryWindow::JuryWindow() {
    add(jury_window_layout());
}

JuryWindow::~JuryWindow() = default;

void JuryWindow::connect_handlers() {
    // A handler keeps the window alive while its requests let events run, so closing the
    // window meanwhile leaves the controls it still writes in place.
    std::weak_ptr<JuryWindow> weak = weak_from_this();
    control(JuryRole::jury_apply_button).on(ControlEvent::Clicked, [weak] {
        if (auto self = weak.lock()) self->on_jury_apply_clicked();
    });
    control(JuryRole::jury_vote_button).on(ControlEvent::Clicked, [weak] {
        if (auto self = weak.lock()) self->toggle_jury_auto_vote();
    });
}

void JuryWindow::show_member(const Text& rest_days) {
    control(JuryRole::jury_status_label).set_caption("风纪委员状态：正常 剩余天数：" + json_value_text(rest_days));
    control(JuryRole::jury_apply_button).set_enabled(false);
    control(JuryRole::jury_vote_button).set_enabled(true);
}

void JuryWindow::on_jury_window_created() {
    const TaskSwitch& sw = vote_switch();
    Control& vote = control(JuryRole::jury_vote_button);
    if (switch_saved_on(sw)) vote.set_caption(sw.on_caption);

    const SiteAnswer reply = request_jury_status();
    g_jury_status_code.set(reply.code);
    if (reply.ok()) {
        show_member(jury_reply_rest_days(reply.body));
        return;
    }
    // Not a member, or no answer: voting cannot run, so it is switched off for good.
    control(JuryRole::jury_apply_button).set_enabled(true);
    vote.set_enabled(false);
    control(JuryRole::jury_status_label).set_caption("风纪委员状态：非风纪委员");
    vote.set_caption(sw.off_caption);
    save_switch(sw, false);
}

void JuryWindow::on_jury_apply_clicked() {
    Control& apply = control(JuryRole::jury_apply_button);
    // Off before the request too: a second click served while it waits would apply twice.
    apply.set_enabled(false);
    const SiteAnswer reply = request_jury_application();
    const Text code = reply.code;
    g_jury_apply_code.set(code);
    g_jury_apply_message.set(reply.message);

    if (reply.ok()) {
        append_log_line("[风纪委员] 成功加入风纪委员");
        const SiteAnswer status = request_jury_status();
        g_jury_status_code.set(status.code);  // kept, not looked at
        show_member(jury_reply_rest_days(status.body));
    } else {
        // No answer at all: the routine's error says what happened in place of the site's words.
        append_log_line("[风纪委员] " + (reply.replied ? reply.message : reply.status));
        if (!reply.replied || (code != "25013" && code != "25001")) {
            MessageBoxRequest box;
            box.text = "加入风纪委员失败 " + (reply.replied ? reply.message_as(Shown::lines) : reply.status);
            box.caption = "信息：";
            box.buttons = MessageButtons::Ok;
            box.owner = view();
            message_box(box);
        }
    }
    apply.set_enabled(false);
}

void JuryWindow::toggle_jury_auto_vote() {
    Control& vote = control(JuryRole::jury_vote_button);
    const TaskSwitch& sw = vote_switch();
    const bool on = press_switches_on(sw, vote.caption());
    vote.set_caption(switch_caption(sw, on));  // the caption first, then the key
    save_switch(sw, on);
    if (on) run_jury_votes();
}

OpenWindow<JuryWindow>& jury_windows() {
    static OpenWindow<JuryWindow> open;
    return open;
}

std::shared_ptr<JuryWindow> open_jury_window() { return jury_windows().get(); }
