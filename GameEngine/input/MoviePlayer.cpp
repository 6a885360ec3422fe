/*
 * Builds and copies the movie player record; every operation on it is empty, so these only carry
 * fields.
 */
#include "input/MoviePlayer.h"

#include "scene/Agent.h"

MoviePlayer::MoviePlayer() : mState(0), mFlags{}, mValues{} {}

MoviePlayer::MoviePlayer(const MoviePlayer& other)
    : ListNode<MoviePlayer, 0>(other), mState(other.mState), mpAgent(other.mpAgent), mMovieName(other.mMovieName),
      mSoundName(other.mSoundName), mpSyncedController(other.mpSyncedController)
{
    // The copy hands `other` to the list node base, then copies each field, with the two arrays
    // copied element by element.
    for (int i = 0; i < 4; ++i)
        mFlags[i] = other.mFlags[i];
    for (int i = 0; i < 5; ++i)
        mValues[i] = other.mValues[i];
}

MoviePlayer::~MoviePlayer() = default;
