// The zsh completion script: the tables it shares with bash and a scan of the command line
// in zsh's terms. It works both from a folder of $fpath and sourced after compinit.
#include "main/completion_script.hpp"

namespace trovela {

namespace {

// The scan walks the words before the cursor. A configuration option written as "--opt=value" is
// recorded and skipped. An option that takes a value skips two words, and when the cursor is on
// that value, the value is completed. A leading "~/" is replaced with $HOME because the word is
// not expanded here. The first plain word before any command either becomes the command, when it
// is listed, or is taken as the flavor shortcut, after which no command is recognized. At the end,
// a dash prefix offers options. Otherwise the command's positional is completed, or, at the
// program level, commands and flavor names are offered together.
constexpr std::string_view kZshLogic = R"sh(
# Offers what a value of kind $1 may be; the rest are the -c/-C options.
_trovela_complete_value() {
    local kind=$1
    shift
    case $kind in
        file) _files ;;
        directory) _directories ;;
        flavor) compadd -- ${(f)"$(_trovela_flavor_names "$@")"} ;;
        command) compadd -- ${=_trovela_commands} ;;
        choices\ *) compadd -- ${=${kind#choices }} ;;
    esac
}

_trovela() {
    local word kind value command='' i=2
    integer after_flavor=0
    local -a config
    while (( i < CURRENT )); do
        word=${words[i]}
        if [[ -z $command && $word == --*=* ]] && _trovela_chooses_config "${word%%=*}"; then
            value=${word#*=}
            [[ $value == '~/'* ]] && value=$HOME/${value#'~/'}
            config+=("${word%%=*}" "$value")
            (( i += 1 ))
            continue
        fi
        kind=$(_trovela_value_of "$command" "$word")
        if [[ -n $kind ]]; then
            if (( i + 1 == CURRENT )); then
                _trovela_complete_value "$kind" "${config[@]}"
                return
            fi
            if [[ -z $command ]] && _trovela_chooses_config "$word"; then
                value=${words[i+1]}
                [[ $value == '~/'* ]] && value=$HOME/${value#'~/'}
                config+=("$word" "$value")
            fi
            (( i += 2 ))
            continue
        fi
        if [[ $word != -* && -z $command && $after_flavor == 0 ]]; then
            if (( ${${=_trovela_commands}[(Ie)$word]} )); then
                command=$word
            else
                after_flavor=1
            fi
        fi
        (( i += 1 ))
    done
    if [[ $PREFIX == -* ]]; then
        compadd -- $(_trovela_options "$command")
    elif [[ -n $command ]]; then
        _trovela_complete_value "$(_trovela_positional "$command")" "${config[@]}"
    elif (( ! after_flavor )); then
        compadd -- ${=_trovela_commands}
        _trovela_complete_value flavor "${config[@]}"
    fi
}

if [[ $zsh_eval_context[-1] == loadautofunc ]]; then
    _trovela "$@"
else
    compdef _trovela trovela
fi
)sh";

}  // namespace

// "#compdef trovela" has to be the first line for autoloading from $fpath. The tables come before
// the logic so that its functions exist when `_trovela` first runs.
std::string zsh_completion_script()
{
    return "#compdef trovela\n"
           "# zsh completion for trovela, written by `trovela completions zsh`.\n"
           "# Install: save it as _trovela in a folder of $fpath (before compinit runs), or\n"
           "# add `source <(trovela completions zsh)` to ~/.zshrc after compinit.\n\n" +
           posix_completion_tables() + std::string(kZshLogic);
}

}  // namespace trovela
