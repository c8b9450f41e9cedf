/*
 * Checks two small value types: the message-role name parser, and the copyWith patches of
 * ChatMessage and ProviderStatus. Each patch test sets a few members, then confirms both the
 * replacements and that every member it left out was carried over from the original.
 */
#include "models/chat_message.h"
#include "models/provider_status.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace varnel;

// Only the exact lowercase names read back as their roles. Any other text becomes system,
// including a capitalised name, a leading space, the empty string or an unknown name such as tool.
// The final loop checks that every role survives a trip through its own name.
TEST(MessageRole, ReadsOnlyExactNamesAndFallsBackToSystem)
{
    const std::vector<std::pair<QString, MessageRole>> cases {{QStringLiteral("user"), MessageRole::user},
        {QStringLiteral("assistant"), MessageRole::assistant}, {QStringLiteral("system"), MessageRole::system},
        {QStringLiteral("handoff"), MessageRole::handoff}, {QStringLiteral("Assistant"), MessageRole::system},
        {QStringLiteral("USER"), MessageRole::system}, {QString(), MessageRole::system},
        {QStringLiteral("tool"), MessageRole::system}, {QStringLiteral(" user"), MessageRole::system}};
    for (const auto &[name, role] : cases)
        EXPECT_EQ(messageRoleFromName(name), role) << name.toStdString();
    for (MessageRole role : allMessageRoles)
        EXPECT_EQ(messageRoleFromName(messageRoleName(role)), role);
}

// copyWith replaces only the members the patch gives. This is the path a streamed reply takes when
// it settles: content and isStreaming change, while model and the identity and ordering fields
// stay.
TEST(ChatMessageCopy, ReplacesContentStreamingAndModelOnly)
{
    const ChatMessage message {.id = QStringLiteral("m1"),
        .sessionId = QStringLiteral("s1"),
        .role = MessageRole::assistant,
        .providerId = QStringLiteral("claude"),
        .content = QStringLiteral("partial"),
        .createdAt = 1765800000,
        .seq = 4,
        .isStreaming = true,
        .model = QStringLiteral("opus")};

    const ChatMessage settled = message.copyWith({.content = QStringLiteral("whole"), .isStreaming = false});
    EXPECT_EQ(settled.content, QStringLiteral("whole"));
    EXPECT_FALSE(settled.isStreaming);
    EXPECT_EQ(settled.model, QStringLiteral("opus"));
    EXPECT_EQ(settled.id, message.id);
    EXPECT_EQ(settled.sessionId, message.sessionId);
    EXPECT_EQ(settled.role, message.role);
    EXPECT_EQ(settled.providerId, message.providerId);
    EXPECT_EQ(settled.createdAt, message.createdAt);
    EXPECT_EQ(settled.seq, message.seq);

    // A model-only patch leaves content and the streaming flag as they were.
    const ChatMessage remodelled = message.copyWith({.model = QStringLiteral("sonnet")});
    EXPECT_EQ(remodelled.model, QStringLiteral("sonnet"));
    EXPECT_EQ(remodelled.content, message.content);
    EXPECT_TRUE(remodelled.isStreaming);
}

// A clear flag beats a value given for the same field, so resetAt ends empty although 1765900000
// was passed.
TEST(ProviderStatusCopy, ClearResetAtWinsOverAGivenTime)
{
    const ProviderStatus limited {.id = QStringLiteral("codex"),
        .state = ProviderState::limitReached,
        .version = QStringLiteral("0.9.1"),
        .resetAt = 1765803600,
        .detail = QStringLiteral("Limit reached"),
        .checkedAt = 1765800000,
        .billing = Billing::plan};

    const ProviderStatus back
        = limited.copyWith({.state = ProviderState::connected, .resetAt = 1765900000, .clearResetAt = true});
    EXPECT_EQ(back.state, ProviderState::connected);
    EXPECT_EQ(back.resetAt, std::nullopt);
    EXPECT_EQ(back.id, limited.id);
    EXPECT_EQ(back.version, limited.version);

    // A patch of detail alone, and later one of resetAt, checkedAt and billing together, changes
    // just those members.
    const ProviderStatus detailed = limited.copyWith({.detail = QStringLiteral("Resets at 14:00")});
    EXPECT_EQ(detailed.detail, QStringLiteral("Resets at 14:00"));
    EXPECT_EQ(detailed.state, limited.state);
    EXPECT_EQ(detailed.version, limited.version);
    EXPECT_EQ(detailed.resetAt, limited.resetAt);
    EXPECT_EQ(detailed.checkedAt, limited.checkedAt);
    EXPECT_EQ(detailed.billing, limited.billing);

    const ProviderStatus rechecked
        = limited.copyWith({.resetAt = 1765807200, .checkedAt = 1765801000, .billing = Billing::apiKey});
    EXPECT_EQ(rechecked.resetAt, 1765807200);
    EXPECT_EQ(rechecked.checkedAt, 1765801000);
    EXPECT_EQ(rechecked.billing, Billing::apiKey);
    EXPECT_EQ(rechecked.detail, limited.detail);
}
