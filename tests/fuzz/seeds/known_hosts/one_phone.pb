

adb-R58M-abc1234