#pragma once
// What the in-process tests expect the program to write, where several of them expect the same:
// the option boxes with their prompts, the error lines and the questions, as the recording console
// shows them ({252} the box colour, {249} the text colour, {key} a key wait). Written out here
// rather than taken from the program, so that a change to the program's texts fails a test.

#include <string>

namespace testing_support {

// The operations menu's question alone, for tests that find where the menu ends.
inline const std::string OPERATIONS_QUESTION = "Please enter an option or operation from above: ";

// The option boxes, each in the box colour, then its question in the text colour.
// clang-format off
inline const std::string INTRO_MENU =
    "{252}___________________\n"
    "|     OPTIONS     |\n"
    "|[I] See Intro    |\n"
    "|[S] Skip Intro   |\n"
    "|_________________|\n"
    "{249}Enter a choice from above: ";

inline const std::string OPERATIONS_MENU =
    "{252}________________________\n"
    "|       OPTIONS        |\n"
    "|[1] for addition      |\n"
    "|[2] for subraction    |\n"
    "|[3] for multiplication|\n"
    "|[4] for division      |\n"
    "|[5] for modulus       |\n"
    "|[6] for absolute value|\n"
    "|[7] for sqaure root   |\n"
    "|[8] for ceiling       |\n"
    "|[9] for floor         |\n"
    "|[0] for power         |\n"
    "|[h] for definitions   |\n"
    "|______________________|\n"
    "{249}" + OPERATIONS_QUESTION;

inline const std::string HELP_CONTINUATION_MENU =
    "{252}___________________________\n"
    "|        OPTIONS          |\n"
    "|[C] Continue using help  |\n"
    "|[G] Go back to main menu |\n"
    "|_________________________|\n"
    "{249}Please enter option from above: ";

inline const std::string ANOTHER_CALCULATION_MENU =
    "{252}____________________________\n"
    "|         OPTIONS          |\n"
    "|[Y] Do another calculation|\n"
    "|[N] Exit Calculator       |\n"
    "|__________________________|\n"
    "{249}Enter an option from above: ";
// clang-format on

// The help's question, which has no box.
inline const std::string TOPIC_QUESTION =
    "Please enter a number corresponding to the operation which you would like to know about from above: ";

// The operand questions, the second as it names a user called Ann.
inline const std::string FIRST_NUMBER_QUESTION = "Please enter a number, then press enter: ";
inline const std::string SECOND_NUMBER_QUESTION = "Thanks, Ann, Please enter a second number, then press enter: ";

inline const std::string INVALID_CHOICE = "ERROR: You have entered an invalid operator, please enter a valid one!\n";
inline const std::string INVALID_NUMBER = "ERROR: You have entered an invalid number, please enter a valid one!\n";

// The start up to the intro's box, and the welcome of a user called Ann up to its pause.
inline const std::string OPENING =
    "{fill 249}{249}Before we start, please enter your name: \n\n!!!!!Make you screen full screen!!!!!\n";
inline const std::string WELCOME =
    "Hello, and welcome to the calculator Ann, I hope you enjoy your time with me.\n"
    " - Your Computer\n\n{wait 1000}";

inline const std::string FULL_SCREEN_REQUEST = "Please make DOS Full Screen, then press enter\n";
inline const std::string KEY_WAIT = "Press any key to continue . . . {key}\n";

}  // namespace testing_support
